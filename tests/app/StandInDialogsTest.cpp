// The program's stand-in dialogs accept at once, so a URL handed to Kavo in dialog mode is still downloaded.
#include "AppFixture.h"

#include "App/Seams/StandInDialogs.h"

#include <thread>

namespace AppTests {
namespace {

using StandInDialogsTest = AppFixture;

TEST_F(StandInDialogsTest, URLsAndListsInDialogModeAreAddedAsTheyCame)
{
    dialogs = DialogSides::of(std::make_shared<StandInDialogs>());
    launch();
    KavoSettingsSingleton::setSettingObject(true, "ShowNewTaskWindow");
    auto urls = [&] {
        std::vector<std::string> found;
        for (const RVTask::Ptr& task : app->tasker()->allTask())
            found.push_back(std::dynamic_pointer_cast<RVUrl>(task)->url().value_or(""));
        return found;
    };
    // From another thread, as a bus call may come.
    std::thread([&] { app->addToUrlStack({{"url", "http://127.0.0.1/from-thread.bin"}}); }).join();
    drainEvents();
    app->OpenURLEvent("http://127.0.0.1/plain.bin");
    ASSERT_TRUE(runLoopUntil([&] { return urls().size() == 2; }));
    EXPECT_EQ(urls(), (std::vector<std::string>{"http://127.0.0.1/from-thread.bin", "http://127.0.0.1/plain.bin"}));

    app->OpenURLEvent("openinkavoquon://downloadAllWithKavo?urls=http%3A%2F%2F127.0.0.1%2F1.bin%7C%7C"
                      "http%3A%2F%2F127.0.0.1%2F2.bin");
    ASSERT_TRUE(runLoopUntil([&] { return urls().size() == 4 && !app->isAddingTasks(); }));
    EXPECT_EQ(urls()[2], "http://127.0.0.1/1.bin");
    EXPECT_EQ(urls()[3], "http://127.0.0.1/2.bin");
}

} // namespace
} // namespace AppTests
