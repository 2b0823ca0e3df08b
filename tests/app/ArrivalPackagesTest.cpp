// Packages opened from the file manager or dropped: a burst is opened in one pass after it ends, and a package
// whose description tries to choose another target, a state or a way out of its folder is brought back inside.
#include "SessionFixture.h"

#include "App/Intake/UrlIntake.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/PropertyList.h"

#include <chrono>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using Platform::Dictionary;
using TestSupport::runLoopFor;
namespace fs = std::filesystem;

using ArrivalPackagesTest = SessionFixture;

// A package as a partial download leaves it: the folder "<name>.kavo" with its description.
fs::path writePackage(const fs::path& folder, const std::string& name, Dictionary info)
{
    const fs::path package = folder / (name + ".kavo");
    fs::create_directories(package);
    EXPECT_TRUE(Platform::writePropertyList(package / "download.plist", Platform::Value(std::move(info))));
    return package;
}

TEST_F(ArrivalPackagesTest, ABurstOfPackagesIsOpenedOnceAfterItEnds)
{
    launch();
    const fs::path folder = home.pathOf("packages");
    std::vector<std::string> packages;
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        packages.push_back(writePackage(folder, name, {{"url", std::string("http://127.0.0.1/") + name}}).string());
    engine->calls.clear();
    intake().openFiles({packages[0]});
    runLoopFor(300ms);
    intake().openFiles({packages[1], folder / "notes.txt"});
    runLoopFor(300ms);
    intake().openFiles({packages[2]});
    runLoopFor(300ms);
    // The first came 0.9 s ago, but the burst ended only 0.3 s ago.
    EXPECT_EQ(taskCount(), 0u);
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 3; }));
    EXPECT_EQ(engine->callsOf("AddJob").size(), 3u);
    // The same package again is the task it already is.
    intake().openFiles({packages[0]});
    runLoopFor(700ms);
    EXPECT_EQ(taskCount(), 3u);
    EXPECT_EQ(engine->callsOf("AddJob").size(), 3u);
}

TEST_F(ArrivalPackagesTest, APackagesSpeedLimitReachesItsJob)
{
    launch();
    const fs::path package =
        writePackage(home.pathOf("packages"), "slow.bin", {{"url", "http://127.0.0.1/slow.bin"}, {"speedLimit", 7000}});
    engine->calls.clear();
    intake().openFiles({package.string()});
    ASSERT_TRUE(runLoopUntil([&] { return taskCount() == 1; }));
    const RVTask::Ptr task = tasker().allTasks().begin()->second;
    EXPECT_EQ(task->speedLimitValue(), 7000u);
    const DownloadEntity* added = engine->added(task->uidValue());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->downloadLimit, 7000);
}

TEST_F(ArrivalPackagesTest, APackageCannotChooseItsTargetItsStateOrAWayOutOfItsFolder)
{
    launch();
    const fs::path folder = home.pathOf("packages/inner");
    const fs::path outside = home.pathOf("outside");
    fs::create_directories(outside);
    const fs::path package = writePackage(folder, "movie.mp4",
                                          {{"url", "http://127.0.0.1/movie.mp4"},
                                           {"targetFilePath", (outside / "evil.desktop").string()},
                                           {"state", TaskState::finished},
                                           {"isRelocated", true},
                                           {"redirectFile", "../../x"},
                                           {"userPassword", "p"}});
    engine->calls.clear();
    intake().openKavoFileWithPath(package.string());
    ASSERT_EQ(taskCount(), 1u);
    const auto task = std::dynamic_pointer_cast<RVUrl>(tasker().allTask().front());
    EXPECT_EQ(fs::path(task->targetFilePath().value_or("")), folder / "movie.mp4");
    EXPECT_NE(task->stateValue(), TaskState::finished);
    ASSERT_EQ(engine->callsOf("AddJob").size(), 1u);
    EXPECT_EQ(fs::path(engine->callsOf("AddJob").front().entity.targetPath).parent_path(), package);
    EXPECT_TRUE(fs::is_empty(outside));
    for (const fs::path& escape : std::vector<fs::path>{home.pathOf("x"), home.pathOf("packages/x"), folder / "x"}) {
        SCOPED_TRACE(escape);
        EXPECT_FALSE(fs::exists(escape));
    }
}

} // namespace
} // namespace AppTests
