// A failed download keeps its state and its error line across any number of restarts, and its job waits in
// the engine until the user starts it again.
#include "RealEngineFixture.h"

#include "App/Log/TaskLogTexts.h"
#include "Model/Records/TaskStates.h"
#include "support/FreePort.h"
#include "support/NginxPeer.h"

#include <QUrl>

#include <fstream>

namespace AppTests {
namespace {

using namespace std::chrono_literals;

// The engine's state of a job added suspended.
constexpr uint32_t kHeld = 6;

class FailedTaskRestartTest : public RealEngineFixture {
protected:
    // Launches on a new engine (the previous one ended at quit) and handles what the launch made it post.
    void relaunch()
    {
        quit();
        realEngine = std::make_shared<FacadeEngineOps>();
        launchOnTheEngine();
        drainEvents();
    }
    static std::string newestMessage(const RVTask& task)
    {
        return task.downloadLog().empty() ? std::string() : task.downloadLog().back().message();
    }
};

TEST_F(FailedTaskRestartTest, ARefusedDownloadStaysFailedWithItsErrorLineAfterEachRestart)
{
    launchOnTheEngine(1);
    const TestSupport::RefusedPort closed;
    const RVUrl::Ptr added = add("http://127.0.0.1:" + std::to_string(closed.port()) + "/a.bin");
    ASSERT_TRUE(added);
    const uint32_t uid = added->uidValue();
    ASSERT_TRUE(runLoopUntil([&] { return !itemsOfType(*added, TaskLogTexts::CriticalError).empty(); }, 60s))
        << allMessages(*added);
    drainEvents();
    ASSERT_EQ(added->stateValue(), TaskState::resumableError);
    const std::string errorLine = newestMessage(*added);
    ASSERT_FALSE(errorLine.empty());

    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        relaunch();
        const RVUrl::Ptr task = taskWithUid(uid);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->stateValue(), TaskState::resumableError);
        EXPECT_EQ(newestMessage(*task), errorLine) << allMessages(*task);
        EXPECT_EQ(realEngine->GetJobState(uid), kHeld) << "held, never started";
        EXPECT_TRUE(itemsOfType(*task, TaskLogTexts::TaskStart).empty()) << allMessages(*task);
    }
}

// A folder that cannot hold the download (here a path through a file, which fails the same way a read-only folder
// does) fails it at once; the failure and its reason survive restarts, and once the folder can be made the task
// starts again and finishes.
TEST_F(FailedTaskRestartTest, ADownloadItsFolderCannotHoldStaysFailedWithItsReasonAndStartsAgainLater)
{
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("a.bin", 4096, 7);
    launchOnTheEngine(1);
    const std::filesystem::path blocker = downloads() / "blocker";
    std::filesystem::create_directories(downloads());
    std::ofstream(blocker) << "a file where a folder should be";
    const std::optional<uint32_t> uid = addTask(
        {{"url", nginx.httpUrl("/a.bin")}, {"ChangedTargetFolder", true}, {"folder", (blocker / "sub").string()}});
    ASSERT_TRUE(uid);
    drainEvents();
    const RVUrl::Ptr added = taskWithUid(*uid);
    ASSERT_TRUE(added);
    ASSERT_TRUE(TaskState::isFailed(added->stateValue()));
    const int failedState = added->stateValue();
    const std::string reason = newestMessage(*added);
    ASSERT_NE(reason.find((blocker / "sub").string()), std::string::npos) << allMessages(*added);

    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart));
        relaunch();
        const RVUrl::Ptr task = taskWithUid(*uid);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->stateValue(), failedState);
        EXPECT_EQ(TaskState::text(task->stateValue(), task->isScheduledValue(), false),
                  TaskState::text(TaskState::failed, false, false));
        EXPECT_EQ(newestMessage(*task), reason) << allMessages(*task);
        EXPECT_EQ(realEngine->GetJobState(*uid), kHeld);
    }

    std::filesystem::remove(blocker);
    const RVUrl::Ptr task = taskWithUid(*uid);
    ASSERT_TRUE(face().singleTaskStart(task));
    ASSERT_TRUE(runLoopUntil([&] { return task->stateValue() == TaskState::finished; }, 60s)) << allMessages(*task);
    EXPECT_EQ(std::filesystem::file_size(blocker / "sub" / "a.bin"), 4096u);
}

// Stored failures of every kind, with and without the intake's flags: none is started at launch, none
// turns into a stopped task.
TEST_F(FailedTaskRestartTest, EveryFailedStateIsKeptAndHeldAcrossRestarts)
{
    struct Failed {
        const char* name;
        uint32_t uid;
        int state;
        std::optional<bool> isSuspended;
        std::optional<bool> isScheduled;
        const char* errorLine;
    };
    const std::vector<Failed> tasks = {
        {"could not be placed", 1, TaskState::failed, false, false, "a.bin: Permission denied"},
        {"critical error, intake flags", 2, TaskState::resumableError, false, false, "Connection refused"},
        {"critical error, no flags", 3, TaskState::resumableError, std::nullopt, std::nullopt, "Not found"},
        {"retries used up", 4, TaskState::tooManyErrors, false, false, "Connection timed out"},
        {"failed while scheduled", 5, TaskState::failed, false, true, "No space left"},
    };
    const TestSupport::RefusedPort closed;
    const std::string base = "http://127.0.0.1:" + std::to_string(closed.port()) + "/";
    std::filesystem::create_directories(downloads());
    withStore([&](Platform::ObjectContext& context) {
        for (const Failed& f : tasks) {
            auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
            const std::string url = base + "file" + std::to_string(f.uid) + ".bin";
            task->setUid(f.uid);
            task->setTypeValue(0);
            task->setPriorityValue(f.uid);
            task->setStateValue(f.state);
            task->setUrl(url);
            task->parseURL(QUrl(QString::fromStdString(url)));
            task->setTargetFilePath((downloads() / ("file" + std::to_string(f.uid) + ".bin")).string());
            task->setErrorLine(f.errorLine);
            if (f.isSuspended)
                task->setIsSuspendedValue(*f.isSuspended);
            if (f.isScheduled)
                task->setIsScheduledValue(*f.isScheduled);
            ASSERT_TRUE(task->createWrapper());
        }
    });

    for (int restart = 1; restart <= 3; ++restart) {
        relaunch();
        for (const Failed& f : tasks) {
            SCOPED_TRACE(std::string(f.name) + ", restart " + std::to_string(restart));
            const RVUrl::Ptr task = taskWithUid(f.uid);
            ASSERT_TRUE(task);
            EXPECT_EQ(task->stateValue(), f.state);
            EXPECT_EQ(newestMessage(*task), f.errorLine) << allMessages(*task);
            EXPECT_EQ(realEngine->GetJobState(f.uid), kHeld);
        }
    }
}

} // namespace
} // namespace AppTests
