// At launch every stored URL task goes to the engine, by ascending priority, with its segment map, limit,
// cookies and validator, started or held by the state rules. Held jobs (finished, failed, stopped tasks) follow
// the window, in slices; whatever reaches such a job before then adds it first.
#include "AppFixture.h"
#include "ScriptedWindows.h"

#include "App/AppDelegate.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"

#include <QCoreApplication>
#include <QUrl>

#include <fstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

struct Stored {
    const char* name;
    uint32_t uid;
    uint32_t priority;
    int state;
    std::optional<bool> isSuspended;
    std::optional<bool> isScheduled;
    bool package;
    // What launch makes of it.
    bool startSuspended;
    int stateAfter;
};

class TaskLoadingTest : public AppFixture {
protected:
    TaskLoadingTest() { windows = scriptedWindows; }

    fs::path targetOf(uint32_t uid) const { return downloads() / ("file" + std::to_string(uid) + ".bin"); }

    void store(const std::vector<Stored>& tasks)
    {
        fs::create_directories(downloads());
        withStore([&](Platform::ObjectContext& context) {
            for (const Stored& s : tasks) {
                auto task = context.insertNewObject<RVUrl>(RVUrl::entityName);
                const std::string url = "http://127.0.0.1:8080/file" + std::to_string(s.uid) + ".bin";
                task->setUid(s.uid);
                task->setTypeValue(0);
                task->setPriorityValue(s.priority);
                task->setStateValue(s.state);
                task->setUrl(url);
                task->parseURL(QUrl(QString::fromStdString(url)));
                task->setTargetFilePath(targetOf(s.uid).string());
                task->setFileSizeValue(1000);
                if (s.isSuspended)
                    task->setIsSuspendedValue(*s.isSuspended);
                if (s.isScheduled)
                    task->setIsScheduledValue(*s.isScheduled);
                if (s.package) {
                    ASSERT_TRUE(task->createWrapper());
                    std::ofstream(task->targetFile()) << "partial";
                }
            }
        });
    }

    // The main loop runs until the engine has every job of `uids`; false when it did not come to that.
    bool jobsAdded(const std::vector<uint32_t>& uids)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto allAdded = [&] {
            return std::all_of(uids.begin(), uids.end(), [&](uint32_t uid) { return engine->added(uid); });
        };
        while (!allAdded() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return allAdded();
    }

    // The jobs' ids in the order the engine got them.
    std::vector<uint32_t> addOrder() const
    {
        std::vector<uint32_t> order;
        for (const RecordingEngine::Call& call : engine->callsOf("AddJob"))
            order.push_back(call.job);
        return order;
    }

    std::shared_ptr<ScriptedWindows> scriptedWindows = std::make_shared<ScriptedWindows>();
};

TEST_F(TaskLoadingTest, EachStoredTaskGoesToTheEngineByItsState)
{
    const std::vector<Stored> tasks = {
        {"running, never suspended", 1, 6, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2},
        // Saved when its size became known, before its first progress: it must go on after a crash too.
        {"running, saved not suspended", 2, 5, TaskState::downloading, false, false, true, false, 2},
        {"running, suspended", 3, 4, TaskState::downloading, true, false, true, true, 2},
        {"scheduled", 4, 3, TaskState::scheduled, true, true, true, true, 6},
        // Runs at once, so its package is made again: the download was placed, or its package removed, before the
        // store heard of it.
        {"queued, package gone", 5, 2, TaskState::queued, false, false, false, false, 5},
        {"queued after the engine pushed it back, package gone", 8, 0, TaskState::queued, true, false, false, false, 5},
        {"stopped on purpose, package gone", 9, 7, TaskState::suspended, true, false, false, true, 6},
        {"finished", 6, 10000, TaskState::finished, std::nullopt, std::nullopt, false, false, 9},
        {"stopped on purpose", 7, 1, TaskState::suspended, true, false, true, true, 6},
    };
    store(tasks);
    launch();
    EXPECT_EQ(addOrder(), (std::vector<uint32_t>{8, 5, 2, 1, 6})) << "held jobs wait";

    ASSERT_TRUE(jobsAdded({7, 4, 3, 9}));
    EXPECT_EQ(addOrder(), (std::vector<uint32_t>{8, 5, 2, 1, 6, 7, 4, 3, 9}));
    for (const Stored& s : tasks) {
        SCOPED_TRACE(s.name);
        const DownloadEntity* entity = engine->added(s.uid);
        ASSERT_TRUE(entity);
        EXPECT_EQ(entity->startSuspended, s.startSuspended);
        EXPECT_EQ(face().tasker()->taskWithUID(s.uid)->stateValue(), s.stateAfter);
        // A job that runs has its package to write into.
        if (!entity->startSuspended && s.state != TaskState::finished) {
            EXPECT_TRUE(fs::is_directory(TaskWrapper::pathForTarget(targetOf(s.uid))));
        }
    }
}

TEST_F(TaskLoadingTest, AJobResumesWithThePackagesMapCookiesAndValidator)
{
    store({{"resumed", 1, 0, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2},
           {"refused by the engine", 2, 1, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2},
           {"after the refused one", 3, 2, TaskState::downloading, std::nullopt, std::nullopt, true, false, 2}});
    const TaskWrapper package(TaskWrapper::pathForTarget(targetOf(1)));
    ASSERT_TRUE(package.writeDownloadMap({{400, 600}}));
    ASSERT_TRUE(package.writeCookies("sid=1; lang=en"));
    ASSERT_TRUE(package.writeInfo({{std::string(TaskWrapper::validatorKey), "\"5e1-abc\""}}));
    withStore([](Platform::ObjectContext& context) {
        for (auto& task : context.fetch<RVTask>(RVTask::entityName))
            if (task->uidValue() == 1)
                task->setSpeedLimitValue(50000);
    });
    engine->failingJobs = {2};

    launch();
    const DownloadEntity* entity = engine->added(1);
    ASSERT_TRUE(entity);
    ASSERT_EQ(entity->downloadMap.size(), 1u);
    EXPECT_EQ(entity->downloadMap[0].start, 400);
    EXPECT_EQ(entity->downloadMap[0].length, 600);
    EXPECT_EQ(entity->downloadLimit, 50000);
    EXPECT_EQ(entity->cookies, (std::vector<std::string>{"sid=1", "lang=en"}));
    EXPECT_EQ(entity->validator, "\"5e1-abc\"");
    EXPECT_EQ(entity->targetPath, (TaskWrapper::pathForTarget(targetOf(1)) / "file1.bin").string());
    EXPECT_EQ(entity->url, "http://127.0.0.1:8080/file1.bin");
    EXPECT_EQ(entity->port, 8080);
    EXPECT_TRUE(engine->added(3)) << "a job the engine refuses does not stop the others";
    EXPECT_TRUE(face().tasker()->taskWithUID(2)) << "and its task stays in the list";
}

TEST_F(TaskLoadingTest, HeldJobsFollowTheLaunchInAscendingPriority)
{
    const std::vector<Stored> tasks = {
        {"queued and suspended: not held", 1, 0, TaskState::queued, true, false, true, false, 5},
        {"stopped", 2, 1, TaskState::suspended, true, false, true, true, 6},
        {"failed, never suspended", 3, 2, TaskState::resumableError, std::nullopt, std::nullopt, true, true, 11},
        {"failed", 4, 3, TaskState::failed, false, false, true, true, 8},
        {"finished, never suspended: not held", 5, 10000, TaskState::finished, std::nullopt, std::nullopt, false, false,
         9},
        {"finished", 6, 10001, TaskState::finished, false, false, false, true, 9},
        {"finished last", 7, 10002, TaskState::finished, true, false, false, true, 9},
    };
    store(tasks);
    const TaskWrapper package(TaskWrapper::pathForTarget(targetOf(4)));
    ASSERT_TRUE(package.writeDownloadMap({{400, 600}}));
    launch();
    EXPECT_EQ(addOrder(), (std::vector<uint32_t>{1, 5})) << "held jobs wait";

    ASSERT_TRUE(jobsAdded({2, 3, 4, 6, 7}));
    EXPECT_EQ(addOrder(), (std::vector<uint32_t>{1, 5, 2, 3, 4, 6, 7}));
    for (const Stored& s : tasks) {
        SCOPED_TRACE(s.name);
        const DownloadEntity* entity = engine->added(s.uid);
        ASSERT_TRUE(entity);
        EXPECT_EQ(entity->startSuspended, s.startSuspended);
        EXPECT_EQ(entity->url, "http://127.0.0.1:8080/file" + std::to_string(s.uid) + ".bin");
        EXPECT_EQ(entity->priority, int32_t(s.priority));
        EXPECT_EQ(face().tasker()->taskWithUID(s.uid)->stateValue(), s.stateAfter);
    }
    ASSERT_EQ(engine->added(4)->downloadMap.size(), 1u) << "a waiting job keeps what its task downloaded";
    EXPECT_EQ(engine->added(4)->downloadMap[0].start, 400);
}

TEST_F(TaskLoadingTest, EveryHeldJobIsAddedOnceInAscendingPriorityAcrossSlices)
{
    std::vector<Stored> tasks;
    std::vector<uint32_t> expected;
    // More than one slice takes; stored in an order other than their priorities'.
    for (uint32_t uid = 1; uid <= 700; ++uid) {
        const uint32_t priority = 10000 + (uid * 367) % 701;
        tasks.push_back({"finished", uid, priority, TaskState::finished, true, false, false, true, 9});
    }
    store(tasks);
    std::vector<Stored> byPriority = tasks;
    std::stable_sort(byPriority.begin(), byPriority.end(),
                     [](const Stored& a, const Stored& b) { return a.priority < b.priority; });
    for (const Stored& s : byPriority)
        expected.push_back(s.uid);

    launch();
    EXPECT_TRUE(addOrder().empty());
    ASSERT_TRUE(jobsAdded(expected));
    drainEvents();
    EXPECT_EQ(addOrder(), expected);
}

// Whatever reaches a job that waits adds it first, as launch would have built it, then does what it does.
TEST_F(TaskLoadingTest, AnOperationOnAWaitingJobAddsItFirst)
{
    struct Case {
        const char* name;
        int state;
        std::function<void(AppDelegate&, uint32_t)> operation;
        std::vector<std::string> ops; // on the task's job
    };
    const Case cases[] = {
        {"starting a finished task",
         TaskState::finished,
         [](AppDelegate& app, uint32_t uid) { app.session().singleTaskStart(uid); },
         {"AddJob", "StartJob"}},
        {"starting a failed task",
         TaskState::resumableError,
         [](AppDelegate& app, uint32_t uid) { app.session().singleTaskStart(uid); },
         {"AddJob", "StartJob"}},
        {"starting a stopped task",
         TaskState::suspended,
         [](AppDelegate& app, uint32_t uid) { app.session().singleTaskStart(uid); },
         {"AddJob", "StartJob"}},
        {"stopping a failed task",
         TaskState::resumableError,
         [](AppDelegate& app, uint32_t uid) { app.session().singleTaskStop(uid); },
         {"AddJob", "StopJob"}},
        {"deleting a finished task",
         TaskState::finished,
         [](AppDelegate& app, uint32_t uid) { app.session().deleteTasks({uid}, false); },
         {"AddJob", "DeleteJob"}},
        {"deleting a failed task",
         TaskState::resumableError,
         [](AppDelegate& app, uint32_t uid) { app.session().deleteTasks({uid}, true); },
         {"AddJob", "StopJob", "DeleteJob"}},
        {"editing a failed task",
         TaskState::resumableError,
         [](AppDelegate& app, uint32_t uid) {
             app.session().editTaskURLComplitedWithDictionary({{"uid", uid}, {"type", 0}, {"comment", "edited"}});
         },
         {"AddJob", "SetJobThreadLimit"}},
        {"a speed limit on a finished task",
         TaskState::finished,
         [](AppDelegate& app, uint32_t uid) {
             app.viewState().setSelectedTasksUids({uid});
             app.speed().changeDownloadSpeedLimitForTask(100);
         },
         {"AddJob", "SetJobDownloadLimit"}},
    };
    // One task a case, all stored at once: no job is added while the main loop does not run.
    std::vector<Stored> tasks;
    for (uint32_t uid = 1; uid <= std::size(cases); ++uid) {
        const int state = cases[uid - 1].state;
        tasks.push_back({cases[uid - 1].name, uid, (state == TaskState::finished ? 10000 : 0) + uid, state, true, false,
                         state != TaskState::finished, true, state});
    }
    store(tasks);
    AppDelegate& delegate = launch();
    EXPECT_TRUE(addOrder().empty());

    for (uint32_t uid = 1; uid <= std::size(cases); ++uid) {
        const Case& c = cases[uid - 1];
        SCOPED_TRACE(c.name);
        engine->calls.clear();
        c.operation(delegate, uid);
        std::vector<std::string> ops;
        for (const RecordingEngine::Call& call : engine->calls)
            if (call.job == uid && call.op != "IsJobWaiting" && call.op != "GetJobState" &&
                call.op != "UpdateJobPriority")
                ops.push_back(call.op);
        EXPECT_EQ(ops, c.ops);
        const DownloadEntity* entity = engine->added(uid);
        ASSERT_TRUE(entity);
        EXPECT_TRUE(entity->startSuspended);
        EXPECT_EQ(entity->fileSize, 1000) << "built from the task as launch left it";
        EXPECT_TRUE(addOrder() == std::vector<uint32_t>{uid}) << "no other job was added";
    }

    // The slices pass the added ones by: one job a task.
    engine->calls.clear();
    drainEvents();
    EXPECT_TRUE(addOrder().empty());
}

// A waiting job is built with its task's priority: renumbering tells the engine of none, nor adds any.
TEST_F(TaskLoadingTest, PrioritiesOfWaitingJobsGoWithTheirAdding)
{
    store({{"failed", 1, 5, TaskState::resumableError, false, false, true, true, 11},
           {"failed too", 2, 7, TaskState::failed, false, false, true, true, 8},
           {"finished", 3, 10004, TaskState::finished, true, false, false, true, 9}});
    launch();
    face().updatePriority();
    EXPECT_TRUE(addOrder().empty());
    EXPECT_TRUE(engine->callsOf("UpdateJobPriority").empty());

    ASSERT_TRUE(jobsAdded({1, 2, 3}));
    EXPECT_EQ(engine->added(1)->priority, 0);
    EXPECT_EQ(engine->added(2)->priority, 1);
    EXPECT_EQ(engine->added(3)->priority, 10000);
}

TEST_F(TaskLoadingTest, AQuitWhileJobsWaitAddsNoneOfThem)
{
    store({{"finished", 1, 10000, TaskState::finished, true, false, false, true, 9}});
    launch();
    ASSERT_TRUE(requestQuit());
    drainEvents();
    EXPECT_TRUE(addOrder().empty());
}

} // namespace
} // namespace AppTests
