#include "ArrivalFixture.h"

#include "App/Intake/UrlIntake.h"
#include "support/QtEventLoop.h"

namespace AppTests {
namespace {

using PageListIntakeTest = ArrivalFixture;

// Lists a page sends through the browser scheme, quick adding on: each must be offered in the list window.
TEST_F(PageListIntakeTest, ALinkListFromAPageIsAlwaysOfferedAndACancelAddsNothing)
{
    launch();
    showDialog(false);
    const struct {
        const char* name;
        const char* urls;
        size_t offered;
    } cases[] = {
        {"two links", "http%3A%2F%2F127.0.0.1%2F1.bin%7C%7Chttp%3A%2F%2F127.0.0.1%2F2.bin", 2},
        {"one link left after the unusable one", "http%3A%2F%2F127.0.0.1%2F1.bin%7C%7Cjavascript%3Ax", 1},
        // The extension sends the page's links in one list per cookie: the site's own link may come alone.
        {"one link alone", "http%3A%2F%2F127.0.0.1%2Fown.bin", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recordingDialogs->listsOffered.clear();
        recordingDialogs->ticks.reset();
        intake().OpenURLEvent(std::string("openinkavoquon://downloadSelectedWithKavo?urls=") + c.urls);
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !recordingDialogs->listsOffered.empty(); }));
        EXPECT_EQ(recordingDialogs->listsOffered.front().size(), c.offered);
        EXPECT_EQ(taskCount(), 0u);
    }
}

} // namespace
} // namespace AppTests
