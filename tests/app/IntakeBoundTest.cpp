// Floods of links from outside: the main thread takes them a slice at a time, and the loop turns between
// slices. Told by a heartbeat that posts itself once per pass of the loop, never by the clock.
#include "ArrivalFixture.h"

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Scripting/KavoApplication.h"
#include "support/QtEventLoop.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <functional>

namespace AppTests {
namespace {

using Platform::Array;
using TestSupport::runLoopUntil;

// Once per pass of the main loop, records what `look` sees.
class Heartbeat {
public:
    explicit Heartbeat(std::function<size_t()> look) : _look(std::move(look)) { beat(); }
    const std::vector<size_t>& seen() const { return _seen; }

private:
    void beat()
    {
        _seen.push_back(_look());
        QTimer::singleShot(0, &_context, [this] { beat(); });
    }
    std::function<size_t()> _look;
    std::vector<size_t> _seen;
    QObject _context;
};

using IntakeBoundTest = ArrivalFixture;

TEST_F(IntakeBoundTest, TwentyThousandAddUrlCallsAreTakenInSlicesWithTheLoopTurningBetween)
{
    launch();
    showDialog(true);
    constexpr size_t calls = 20000;
    // What the scripting side posts once the burst of calls has ended.
    for (size_t i = 0; i < calls; ++i)
        KavoApplication::sendNotifAddUrl({{"url", "http://127.0.0.1/burst/" + std::to_string(i) + ".bin"}});
    const Heartbeat heartbeat([&] { return intake().urlStack().size(); });
    // The first link opens the dialog; the others wait for it.
    ASSERT_TRUE(runLoopUntil([&] { return intake().urlStack().size() == calls - 1; }, std::chrono::minutes(2)))
        << intake().urlStack().size();
    const std::vector<size_t>& seen = heartbeat.seen();
    const size_t partway =
        std::count_if(seen.begin(), seen.end(), [](size_t stacked) { return stacked > 0 && stacked < calls - 1; });
    EXPECT_GE(partway, 10u) << "the loop turned only " << partway << " times while the links were taken";
}

TEST_F(IntakeBoundTest, AListOfAHundredThousandLinksIsReadInSlicesWithTheLoopTurningBetween)
{
    launch();
    showDialog(false);
    Array urls;
    for (size_t i = 0; i < 100000; ++i)
        urls.emplace_back("http://127.0.0.1/list/" + std::to_string(i) + ".bin");
    KavoApplication::sendNotifAddUrls({{"urls", std::move(urls)}});
    // The list dialog is cancelled: only the reading of the list counts.
    const Heartbeat heartbeat([&] { return recordingDialogs->listsOffered.size(); });
    ASSERT_TRUE(runLoopUntil([&] { return !recordingDialogs->listsOffered.empty(); }, std::chrono::minutes(2)));
    EXPECT_EQ(recordingDialogs->listsOffered.front().size(), 100000u);
    const std::vector<size_t>& seen = heartbeat.seen();
    EXPECT_GE(std::count(seen.begin(), seen.end(), 0u), 10) << "the loop hardly turned while the list was read";
}

} // namespace
} // namespace AppTests
