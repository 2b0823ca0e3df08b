// Every quit request takes one path: save (or let the user decide), then tell the engine to stop and tear it
// down. A signal cannot be cancelled: a failed save is logged and the exit status says so.
#include "AppFixture.h"
#include "FakeEngine.h"
#include "LogCapture.h"

#include "App/AppDelegate.h"
#include "App/Main/QuitSignals.h"
#include "App/Session/TaskSession.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <sqlite3.h>

#include <csignal>

namespace AppTests {
namespace {

class QuitTest : public AppFixture {
protected:
    // Makes every later change of a task row fail to save, as a full or broken disk would.
    void refuseTaskUpdates() const
    {
        // The launch's own saves are written first: the trigger is for what comes after.
        ASSERT_TRUE(app->managedObjectContext()->finishSaves());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int status = sqlite3_exec(db,
                                        "CREATE TRIGGER refuse BEFORE UPDATE ON \"RVTask\" "
                                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                                        nullptr, nullptr, &message);
        sqlite3_close(db);
        ASSERT_EQ(status, SQLITE_OK) << (message ? message : "");
    }
    RVUrl::Ptr storedTask()
    {
        withStore([](Platform::ObjectContext& context) {
            auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
            task->setUid(1);
            task->setTypeValue(0);
            task->setStateValue(9);
        });
        launch();
        return std::dynamic_pointer_cast<RVUrl>(app->tasker()->taskWithUID(1));
    }
    std::vector<std::string> engineEnd() const
    {
        std::vector<std::string> end;
        for (const std::string& op : engine->opsLog())
            if (op.rfind("Shutdown", 0) == 0 || op.rfind("Teardown", 0) == 0)
                end.push_back(op);
        return end;
    }
};

TEST_F(QuitTest, ARequestSavesOrAsksOrGoesOnByItsKind)
{
    struct Case {
        const char* name;
        bool changed;
        bool saveFails;
        bool cancellable;
        std::vector<PromptAnswer> answers;
        bool quits;
        int exitStatus;
        size_t questions;
    };
    const Case cases[] = {
        {"nothing to save", false, false, true, {}, true, 0, 0},
        {"saved", true, false, false, {}, true, 0, 0},
        {"signal, save fails", true, true, false, {}, true, 1, 0},
        {"request, save fails, user cancels", true, true, true, {{PromptAnswer::secondButton, false}}, false, 0, 1},
        {"request, save fails, quit anyway", true, true, true, {{PromptAnswer::firstButton, false}}, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(supportFolder());
        engine = std::make_shared<FakeEngine>();
        prompt->asked.clear();
        prompt->answers.assign(c.answers.begin(), c.answers.end());
        RVUrl::Ptr task = storedTask();
        ASSERT_TRUE(task);
        if (c.saveFails)
            refuseTaskUpdates();
        if (c.changed)
            task->setStateValue(6);

        LogCapture log;
        EXPECT_EQ(app->requestQuit(c.cancellable), c.quits);
        EXPECT_EQ(app->isTerminateApp(), c.quits);
        EXPECT_EQ(app->exitStatus(), c.exitStatus);
        EXPECT_EQ(prompt->asked.size(), c.questions);
        EXPECT_EQ(log.contains("could not save the store while quitting"), c.saveFails);
        if (c.quits) {
            EXPECT_EQ(engineEnd(), (std::vector<std::string>{"Shutdown 0", "Teardown 0"}));
            EXPECT_FALSE(engine->hasSink()) << "the engine's wind-down is not recorded";
        } else {
            EXPECT_TRUE(engineEnd().empty());
        }
        endDelegate();
    }
}

// A download goes on at the next start when it was running at quit, but not one the user stopped just before
// quitting, whose stop the engine had not answered yet.
TEST_F(QuitTest, ADownloadStoppedJustBeforeQuittingIsStoredStopped)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        std::filesystem::remove_all(supportFolder());
        engine = std::make_shared<FakeEngine>();
        RVUrl::Ptr task = storedTask();
        ASSERT_TRUE(task);
        task->setStateValue(TaskState::downloading);
        task->setIsSuportResumeValue(true);
        if (stopped) {
            ASSERT_TRUE(app->session().singleTaskStop(task));
            ASSERT_EQ(engine->callsOf("StopJob").size(), 1u);
        }
        task.reset();

        EXPECT_TRUE(app->requestQuit(false));
        endDelegate();
        withStore([&](Platform::ObjectContext& context) {
            const auto tasks = context.fetch<RVUrl>(RVUrl::entityName);
            ASSERT_EQ(tasks.size(), 1u);
            EXPECT_EQ(tasks[0]->stateValue(), stopped ? TaskState::suspended : TaskState::downloading);
        });
    }
}

// A quit while many tasks asked to start still wait for their slice stores them waiting, so that they start at the
// next launch; one stopped after it was asked to start stays stopped.
TEST_F(QuitTest, TasksAskedToStartThatNoSliceReachedYetAreStoredWaiting)
{
    constexpr uint32_t count = 600;
    withStore([&](Platform::ObjectContext& context) {
        for (uint32_t uid = 1; uid <= count; ++uid) {
            auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
            task->setUid(uid);
            task->setTypeValue(0);
            task->setStateValue(TaskState::suspended);
            task->setIsSuspendedValue(true);
            task->setPriorityValue(uid);
        }
    });
    launch();
    std::vector<uint32_t> uids;
    for (uint32_t uid = 1; uid <= count; ++uid)
        uids.push_back(uid);
    app->session().startTasks(uids);
    // The first slice has run, the others wait for the loop.
    const RVTask::Ptr last = app->tasker()->taskWithUID(count);
    ASSERT_EQ(last->stateValue(), TaskState::suspended);
    ASSERT_TRUE(app->session().singleTaskStop(last));

    EXPECT_TRUE(app->requestQuit(false));
    endDelegate();
    withStore([&](Platform::ObjectContext& context) {
        const auto tasks = context.fetch<RVUrl>(RVUrl::entityName);
        ASSERT_EQ(tasks.size(), size_t(count));
        for (const auto& task : tasks) {
            SCOPED_TRACE(task->uidValue());
            EXPECT_EQ(task->stateValue() == TaskState::suspended, task->uidValue() == count) << task->stateValue();
        }
    });
}

TEST_F(QuitTest, AnEngineThatRefusesTheShutdownIsStillTornDown)
{
    launch();
    engine->failing = {"Shutdown"};
    LogCapture log;
    EXPECT_TRUE(app->requestQuit(false));
    EXPECT_EQ(engineEnd(), (std::vector<std::string>{"Shutdown 0", "Teardown 0"}));
    EXPECT_TRUE(log.contains("the engine did not take the shutdown"));
    // Later requests find the quit under way and change nothing.
    EXPECT_TRUE(app->requestQuit(true));
    EXPECT_EQ(engineEnd().size(), 2u);
}

TEST_F(QuitTest, TerminationAndInterruptionSignalsReachTheMainLoop)
{
    std::vector<int> received;
    {
        QuitSignals quitSignals([&received](int signal) { received.push_back(signal); });
        std::raise(SIGTERM);
        std::raise(SIGINT);
        EXPECT_TRUE(runLoopUntil([&] { return received.size() == 2; }));
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

} // namespace
} // namespace AppTests
