// What the engine's job and connection events do to a task: its state, its suspension, the lines of its log
// and the engine calls they cause.
#include "EventsFixture.h"

#include "App/TaskLogTexts.h"
#include "RavlinCore/Exceptions.h"

#include <cerrno>
#include <functional>

namespace AppTests {
namespace {

namespace Names = EventsHandling;
using EngineEvent = EventsHandling::EngineEvent;
using EngineEntry = EventsHandling::EngineEntry;

enum class Suspended { Absent, Yes, No };

Suspended suspension(const RVTask& task)
{
    if (task.isSuspended().isAbsent())
        return Suspended::Absent;
    return task.isSuspendedValue() ? Suspended::Yes : Suspended::No;
}

class EventsJobsTest : public EventsFixture {
protected:
    static EngineEvent added(uint32_t uid, int32_t engineState)
    {
        return event(Names::JobAddedNotification, uid, {{"state", engineState}});
    }
    static EngineEvent stopped(uint32_t uid) { return event(Names::JobStoppedNotification, uid, {{"status", true}}); }
    static EngineEvent critical(uint32_t uid, int32_t status, int32_t errcode)
    {
        return event(Names::ThreadCriticalErrorNotification, uid,
                     {{"order", int32_t(0)}, {"status", status}, {"errcode", errcode}});
    }
    static EngineEvent resumable(uint32_t uid, int32_t status)
    {
        return event(Names::ThreadResumableErrorNotification, uid, {{"order", int32_t(0)}, {"status", status}});
    }
    static EngineEvent logMessage(uint32_t uid, int32_t type, std::string msg)
    {
        return event(Names::ProtocolLogMsgNotification, uid,
                     {{"orderid", int32_t(0)}, {"type", type}, {"success", true}, {"msg", std::move(msg)}, {"response", type}});
    }
};

TEST_F(EventsJobsTest, EventsMoveTasksThroughTheirStates)
{
    using Setup = std::function<void(RVUrl&, FakeEngine&, AppDelegate&)>;
    struct Case {
        const char* name;
        int state;
        Setup setup;
        std::function<std::vector<EngineEvent>(uint32_t)> events;
        int expectedState;
        Suspended suspended;
        std::vector<int> log;
    };
    const Setup none = [](RVUrl&, FakeEngine&, AppDelegate&) {};
    const Setup scheduled = [](RVUrl& t, FakeEngine&, AppDelegate&) { t.setIsScheduledValue(true); };
    const Setup waiting = [](RVUrl& t, FakeEngine& e, AppDelegate&) { e.waiting.insert(t.uidValue()); };
    const Setup allBytes = [](RVUrl& t, FakeEngine&, AppDelegate&) {
        t.setFileSizeValue(100);
        t.setLoadedSizeValue(100);
    };
    const Setup stopAsked = [](RVUrl& t, FakeEngine&, AppDelegate& a) { a.stopingJobsArray().push_back(t.uidValue()); };
    using E = std::vector<EngineEvent>;
    const std::vector<Case> cases = {
        {"added as running leaves a finished task finished", 9, none, [](uint32_t u) { return E{added(u, 2)}; }, 9,
         Suspended::Absent, {}},
        {"added as running queues a stopped task", 6, none, [](uint32_t u) { return E{added(u, 2)}; }, 5,
         Suspended::Absent, {}},
        {"added as queued unsuspends", 6, none, [](uint32_t u) { return E{added(u, 5)}; }, 5, Suspended::No, {}},
        {"added suspended keeps a scheduled task suspended", 7, scheduled, [](uint32_t u) { return E{added(u, 6)}; },
         6, Suspended::Yes, {}},
        {"added suspended while the engine queues it", 6, waiting, [](uint32_t u) { return E{added(u, 6)}; }, 5,
         Suspended::No, {}},
        {"stopped while downloading", 2, none, [](uint32_t u) { return E{stopped(u)}; }, 6, Suspended::Yes, {18}},
        {"stopped while the engine still queues it", 2, waiting, [](uint32_t u) { return E{stopped(u)}; }, 5,
         Suspended::Yes, {18}},
        {"stopped after an error keeps the error", 11, none, [](uint32_t u) { return E{stopped(u)}; }, 11,
         Suspended::Yes, {18}},
        {"stopped with all its bytes is not marked stopped", 2, allBytes, [](uint32_t u) { return E{stopped(u)}; }, 2,
         Suspended::Absent, {}},
        {"stopped when finished", 9, none, [](uint32_t u) { return E{stopped(u)}; }, 9, Suspended::Absent, {}},
        {"resumed", 6, none, [](uint32_t u) { return E{event(Names::JobResumedNotification, u, {{"status", true}})}; },
         5, Suspended::Absent, {}},
        {"resumed while downloading", 2, none,
         [](uint32_t u) { return E{event(Names::JobResumedNotification, u, {{"status", true}})}; }, 2,
         Suspended::Absent, {}},
        {"needs resume", 6, none,
         [](uint32_t u) { return E{event(Names::JobNeedResumeNotification, u, {{"status", true}})}; }, 5,
         Suspended::Yes, {}},
        {"connections start, one ends", 5, none,
         [](uint32_t u) {
             return E{event(Names::StartParentThreadNotification, u),
                      event(Names::StartChildThreadNotification, u, {{"orderid", int32_t(1)}}),
                      event(Names::ThreadSuccessNotification, u, {{"order", int32_t(1)}})};
         },
         2, Suspended::Absent, {17, 21}},
        {"a failed job", 2, none,
         [](uint32_t u) { return E{critical(u, Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED)}; }, 11,
         Suspended::Absent, {22}},
        {"a failed job the user stopped ends as stopped", 2, stopAsked,
         [](uint32_t u) { return E{critical(u, Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED)}; }, 6,
         Suspended::Yes, {18}},
        {"a resumable error", 2, none, [](uint32_t u) { return E{resumable(u, Exceptions::STATUS_RECEIVE_ERROR)}; },
         11, Suspended::Absent, {23}},
        {"progress while the engine queues the job", 2, waiting,
         [](uint32_t u) {
             return E{event(Names::UpdateJobProgressNotification, u,
                            {{"loaded", int64_t(10)}, {"speed", int64_t(0)}, {"prgvect", EventsHandling::EngineArray{}},
                             {"map", EventsHandling::EngineArray{}}, {"rest_size", int64_t(-1)}})};
         },
         5, Suspended::No, {}},
        {"an empty log message marks the download running", 5, none,
         [](uint32_t u) { return E{logMessage(u, 9, "")}; }, 2, Suspended::Absent, {9}},
        {"a log message with text", 5, none, [](uint32_t u) { return E{logMessage(u, 10, "GET / HTTP/1.1")}; }, 5,
         Suspended::Absent, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", c.state);
        c.setup(*task, *engine, *app);
        send(c.events(task->uidValue()));
        EXPECT_EQ(task->stateValue(), c.expectedState);
        EXPECT_EQ(suspension(*task), c.suspended);
        EXPECT_EQ(logTypes(*task), c.log);
        EXPECT_TRUE(app->stopingJobsArray().empty());
        engine->waiting.clear();
    }
}

TEST_F(EventsJobsTest, ConnectionCountsNeverGoBelowZero)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    send({event(Names::ThreadSuccessNotification, task->uidValue(), {{"order", int32_t(0)}}),
          resumable(task->uidValue(), Exceptions::STATUS_RECEIVE_ERROR)});
    EXPECT_EQ(task->currentThreadsCountValue(), 0);
    send({event(Names::StartParentThreadNotification, task->uidValue()),
          event(Names::StartChildThreadNotification, task->uidValue(), {{"orderid", int32_t(1)}}),
          event(Names::ThreadSuccessNotification, task->uidValue(), {{"order", int32_t(1)}})});
    EXPECT_EQ(task->currentThreadsCountValue(), 1);
    EXPECT_EQ(task->downloadLog().back().message(), "Connection 2 finished");
}

TEST_F(EventsJobsTest, AFailedJobLogsTheStatusAndTheSystemError)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    send(critical(task->uidValue(), Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED));
    ASSERT_EQ(task->downloadLog().size(), 1u);
    const KavoLogItem& item = task->downloadLog().front();
    EXPECT_EQ(item.message(), "Download failed: Could not connect to the server: Connection refused");
    EXPECT_EQ(item.state(), Exceptions::STATUS_CONNECT_ERROR);
    EXPECT_EQ(item.errCode(), ECONNREFUSED);
    EXPECT_EQ(item.order(), -1);
    EXPECT_EQ(task->errCount(), 1);
}

TEST_F(EventsJobsTest, AResumableErrorOfAJobWithoutATaskTakesTheJobOutOfTheEngine)
{
    send(resumable(4242, Exceptions::STATUS_CONNECT_ERROR));
    EXPECT_EQ(engine->opsLog(), (std::vector<std::string>{"StopJob 4242", "RemoveJob 4242"}));
}

TEST_F(EventsJobsTest, AResumableErrorOfATaskMadeFromAnotherStopsBothAndKeepsBothPackages)
{
    const RVUrl::Ptr parent = makeTask("parent.bin", 2);
    const RVUrl::Ptr child = makeTask("child.bin", 2);
    child->setParentUid(parent->uidValue());
    const std::filesystem::path parentPartial = writePartial(*parent, "parent bytes");
    const std::filesystem::path childPartial = writePartial(*child, "child bytes");

    send(resumable(child->uidValue(), Exceptions::STATUS_RECEIVE_ERROR));
    EXPECT_EQ(child->stateValue(), 11);
    EXPECT_EQ(parent->stateValue(), 11);
    EXPECT_TRUE(parent->isSuspendedValue());
    EXPECT_TRUE(std::filesystem::exists(parentPartial));
    EXPECT_TRUE(std::filesystem::exists(childPartial));
}

TEST_F(EventsJobsTest, EventsOfDeletedTasksChangeNothing)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    const uint32_t uid = task->uidValue();
    send(added(uid, 5)); // the controller now knows the task
    app->tasker()->deleteTask(uid);
    app->SaveTasks();
    send({added(uid, 2), stopped(uid), logMessage(uid, 9, ""), critical(uid, 3, 0)});
    EXPECT_EQ(task->stateValue(), 5);
    EXPECT_TRUE(task->downloadLog().empty());
}

} // namespace
} // namespace AppTests
