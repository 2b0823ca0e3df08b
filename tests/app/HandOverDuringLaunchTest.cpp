// What another Kavo or the desktop hands over while launch is still asking something waits until launch has
// finished.
#include "AppFixture.h"

#include "Model/Records/RVUrl.h"
#include "Platform/PropertyList.h"

#include <fstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::runLoopFor;

using HandOverDuringLaunchTest = AppFixture;

TEST_F(HandOverDuringLaunchTest, APackageHandedOverWhileALaunchAlertIsUpOpensOnceLaunchHasFinished)
{
    // A store with a backup, then damaged: launch asks about it before any task is loaded.
    withStore([](Platform::ObjectContext& context) {
        auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(7);
        task->setTypeValue(0);
        task->setStateValue(9);
        task->setUrl("http://127.0.0.1/kept.bin");
    });
    launch();
    quit();
    ASSERT_TRUE(fs::exists(backupFile()));
    std::fstream(storeFile(), std::ios::binary | std::ios::in | std::ios::out).write("no database at all", 18);

    const fs::path package = home.pathOf("packages/handed.bin.kavo");
    fs::create_directories(package);
    ASSERT_TRUE(Platform::writePropertyList(package / "download.plist",
                                            Platform::Dictionary{{"url", "http://127.0.0.1/handed.bin"}}));
    auto handOver = std::make_shared<ScriptedPrompt>();
    bool handedOver = false;
    // While launch's alert is up, a package is handed over and the loop runs past its opening burst.
    handOver->whileAsked = [&] {
        handedOver = true;
        openUris({package.string()});
        runLoopFor(1500ms);
    };
    prompt = handOver;

    launch();
    EXPECT_TRUE(handedOver) << "launch asked nothing";
    const auto opened = [&] {
        for (const auto& [uid, task] : face().tasker()->allTasks())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(task);
                url && url->urlValue() == "http://127.0.0.1/handed.bin")
                return true;
        return false;
    };
    EXPECT_TRUE(runLoopUntil(opened, 20s));
    EXPECT_EQ(face().tasker()->allTasks().size(), 2u);
}

} // namespace
} // namespace AppTests
