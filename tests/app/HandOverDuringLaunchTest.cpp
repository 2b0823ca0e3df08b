// What another Kavo or the desktop hands over while start-up is still asking something is answered at once and
// waits until the application that takes it is made.
#include "AppFixture.h"

#include "Model/Records/RVUrl.h"
#include "Platform/PropertyList.h"
#include "Platform/SingleInstance.h"
#include "support/PrivateBus.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::runLoopFor;

using HandOverDuringLaunchTest = AppFixture;

TEST_F(HandOverDuringLaunchTest, APackageHandedOverWhileTheStoresAlertIsUpOpensOnceTheApplicationServesTheBus)
{
    // A store with a backup, then damaged: opening it asks about it before any part is made.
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
    // As the program starts: the name claimed and the calls accepted before the store opens.
    TestSupport::PrivateBus bus;
    Platform::SingleInstance instance(bus.address());
    std::string why;
    ASSERT_EQ(instance.claim(&why), Platform::SingleInstance::Claim::Owned) << why;
    instance.accept();
    auto handOver = std::make_shared<ScriptedPrompt>();
    std::atomic<int> handed{-1};
    std::string handedWhy;
    std::thread later;
    // While the store's alert is up, a later Kavo hands the package over and waits for its answer.
    handOver->whileAsked = [&] {
        later = std::thread([&] {
            handed = Platform::SingleInstance(bus.address()).handOver({package.string()}, 10s, &handedWhy) ? 1 : 0;
        });
        runLoopUntil([&] { return handed >= 0; }, 15s);
    };
    prompt = handOver;

    makeDelegate();
    if (later.joinable())
        later.join();
    ASSERT_EQ(handed, 1) << "the alert was not asked, or the hand-over not answered: " << handedWhy;
    instance.serve({{}, [this](std::vector<std::string> uris) { openUris(uris); }});
    ASSERT_TRUE(startDelegate());
    readyStore();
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
