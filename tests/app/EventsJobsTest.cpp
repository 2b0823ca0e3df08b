// What the engine's job and connection events do to a task: its state, its suspension, the lines of its log
// and the engine calls they cause.
#include "EventsFixture.h"
#include "RowRecorder.h"
#include "TagTableRecorder.h"

#include "App/Completion/CompletionActions.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "RavlinCore/Exceptions.h"

#include <algorithm>
#include <cerrno>

namespace AppTests {
namespace {

namespace Names = EventsHandling;
using EngineEvent = EventsHandling::EngineEvent;
using EngineEntry = EventsHandling::EngineEntry;

// The stored flag has three conditions, and the tests tell them apart: one never set is not the
// same as one set to false.
enum class Suspended { Absent, Yes, No };

Suspended suspension(const RVTask& task)
{
    // Presence is asked first, because a plain bool cannot show that the flag was never stored.
    if (task.isSuspended().isAbsent())
        return Suspended::Absent;
    return task.isSuspendedValue() ? Suspended::Yes : Suspended::No;
}

// What a task has besides its state before the events come.
enum class Given {
    Nothing,
    Scheduled,
    QueuedInTheEngine,
    RunningInTheEngine,
    FinishedInTheEngine,
    AllItsBytes,
    StopAsked,
    StopAskedRunningInTheEngine,
};

// The events a table row can name. A row is written before its task exists, so it holds these and
// make() adds the uid later.
enum class Ev {
    AddedRunning,
    AddedQueued,
    AddedSuspended,
    Stopped,
    Resumed,
    NeedsResume,
    ParentStarted,
    ChildStarted,
    ConnectionEnded,
    Failed,
    Retried,
    Progress,
    EmptyLogLine,
    LogLine,
};

class EventsJobsTest : public SessionEventsFixture {
protected:
    static EngineEvent added(uint32_t uid, int32_t engineState)
    {
        return event(Names::JobAddedNotification, uid, {{"state", engineState}});
    }
    static EngineEvent stopped(uint32_t uid) { return event(Names::JobStoppedNotification, uid, {{"status", true}}); }
    // The status is the engine's own code and errcode the system's errno; the log line is expected
    // to carry both.
    static EngineEvent critical(uint32_t uid, int32_t status, int32_t errcode)
    {
        return event(Names::ThreadCriticalErrorNotification, uid,
                     {{"order", int32_t(0)}, {"status", status}, {"errcode", errcode}});
    }
    static EngineEvent resumable(uint32_t uid, int32_t status)
    {
        return event(Names::ThreadResumableErrorNotification, uid, {{"order", int32_t(0)}, {"status", status}});
    }
    // Turns a row's event into the one the engine would send for this uid. The numbers given to
    // added() are states in the engine's terms, which the handler maps to the task's: an engine
    // state of 2 takes a task from 6 to 5.
    static EngineEvent make(Ev e, uint32_t uid)
    {
        switch (e) {
        case Ev::AddedRunning:
            return added(uid, 2);
        case Ev::AddedQueued:
            return added(uid, 5);
        case Ev::AddedSuspended:
            return added(uid, 6);
        case Ev::Stopped:
            return stopped(uid);
        case Ev::Resumed:
            return event(Names::JobResumedNotification, uid, {{"status", true}});
        case Ev::NeedsResume:
            return event(Names::JobNeedResumeNotification, uid, {{"status", true}});
        case Ev::ParentStarted:
            return event(Names::StartParentThreadNotification, uid);
        case Ev::ChildStarted:
            return event(Names::StartChildThreadNotification, uid, {{"orderid", int32_t(1)}});
        case Ev::ConnectionEnded:
            return event(Names::ThreadSuccessNotification, uid, {{"order", int32_t(1)}});
        case Ev::Failed:
            return critical(uid, Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED);
        case Ev::Retried:
            return resumable(uid, Exceptions::STATUS_RECEIVE_ERROR);
        case Ev::Progress:
            return event(Names::UpdateJobProgressNotification, uid,
                         {{"loaded", int64_t(10)},
                          {"speed", int64_t(0)},
                          {"prgvect", EventsHandling::EngineArray{}},
                          {"map", EventsHandling::EngineArray{}},
                          {"rest_size", int64_t(-1)}});
        case Ev::EmptyLogLine:
            // An empty text of type 9 is the message that moves a task from state 5 to 2; the type
            // 10 line below is logged and leaves the state alone.
            return logMessage(uid, 9, "");
        case Ev::LogLine:
            return logMessage(uid, 10, "GET / HTTP/1.1");
        }
        return {};
    }
    // The type is sent a second time as the response, so one argument fills both entries.
    static EngineEvent logMessage(uint32_t uid, int32_t type, std::string msg)
    {
        return event(
            Names::ProtocolLogMsgNotification, uid,
            {{"orderid", int32_t(0)}, {"type", type}, {"success", true}, {"msg", std::move(msg)}, {"response", type}});
    }
};

TEST_F(EventsJobsTest, EventsMoveTasksThroughTheirStates)
{
    struct Case {
        const char* name;
        int state;
        Given given;
        std::vector<Ev> events;
        int expectedState;
        Suspended suspended;
        std::vector<int> log;
    };
    // What the engine holds now decides what a stop means. With the job waiting, a stop takes
    // state 2 to 5, sets the flag and logs 18. With the job running again, the same event is out
    // of date and changes nothing, unless the user asked for the stop: then the task ends in 6
    // with the flag set. A failure after a stop request is told as that stop, 18 and not 22.
    const std::vector<Case> cases = {
        {"added running: finished stays", 9, Given::Nothing, {Ev::AddedRunning}, 9, Suspended::Absent, {}},
        {"added running", 6, Given::Nothing, {Ev::AddedRunning}, 5, Suspended::Absent, {}},
        {"added queued", 6, Given::Nothing, {Ev::AddedQueued}, 5, Suspended::No, {}},
        {"added suspended: scheduled", 7, Given::Scheduled, {Ev::AddedSuspended}, 6, Suspended::Yes, {}},
        {"added suspended: engine queues", 6, Given::QueuedInTheEngine, {Ev::AddedSuspended}, 5, Suspended::No, {}},
        {"stopped", 2, Given::Nothing, {Ev::Stopped}, 6, Suspended::Yes, {18}},
        {"stopped: engine queues", 2, Given::QueuedInTheEngine, {Ev::Stopped}, 5, Suspended::Yes, {18}},
        {"stopped: engine runs it again", 2, Given::RunningInTheEngine, {Ev::Stopped}, 2, Suspended::Absent, {}},
        {"stopped: engine finished it since", 5, Given::FinishedInTheEngine, {Ev::Stopped}, 5, Suspended::Absent, {}},
        {"stopped when asked: engine runs it again",
         2,
         Given::StopAskedRunningInTheEngine,
         {Ev::Stopped},
         6,
         Suspended::Yes,
         {18}},
        {"stopped after an error", 11, Given::Nothing, {Ev::Stopped}, 11, Suspended::Yes, {18}},
        {"stopped with all its bytes", 2, Given::AllItsBytes, {Ev::Stopped}, 2, Suspended::Absent, {}},
        {"stopped when finished", 9, Given::Nothing, {Ev::Stopped}, 9, Suspended::Absent, {}},
        {"resumed", 6, Given::Nothing, {Ev::Resumed}, 5, Suspended::Absent, {}},
        {"resumed: downloading", 2, Given::Nothing, {Ev::Resumed}, 2, Suspended::Absent, {}},
        {"needs resume", 6, Given::Nothing, {Ev::NeedsResume}, 5, Suspended::Yes, {}},
        {"connections",
         5,
         Given::Nothing,
         {Ev::ParentStarted, Ev::ChildStarted, Ev::ConnectionEnded},
         2,
         Suspended::Absent,
         {17, 21}},
        {"a failed job", 2, Given::Nothing, {Ev::Failed}, 11, Suspended::Absent, {22}},
        {"failed after a stop request", 2, Given::StopAsked, {Ev::Failed}, 6, Suspended::Yes, {18}},
        {"a resumable error", 2, Given::Nothing, {Ev::Retried}, 11, Suspended::Absent, {23}},
        {"progress: engine queues", 2, Given::QueuedInTheEngine, {Ev::Progress}, 5, Suspended::No, {}},
        {"empty log message", 5, Given::Nothing, {Ev::EmptyLogLine}, 2, Suspended::Absent, {9}},
        {"log message", 5, Given::Nothing, {Ev::LogLine}, 5, Suspended::Absent, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new task for each row, so its flags, log and uid owe nothing to the row before.
        const RVUrl::Ptr task = makeTask("file.bin", c.state);
        const uint32_t uid = task->uidValue();
        // Done after the task is made, since the uid is needed, and before the events are sent,
        // since the handler looks at the engine and the stop requests while it handles them.
        switch (c.given) {
        case Given::Nothing:
            break;
        case Given::Scheduled:
            task->setIsScheduledValue(true);
            break;
        case Given::QueuedInTheEngine:
            engine->waiting.insert(uid);
            break;
        case Given::AllItsBytes:
            task->setFileSizeValue(100);
            task->setLoadedSizeValue(100);
            break;
        case Given::StopAsked:
            session().addStopingJob(uid);
            break;
        case Given::RunningInTheEngine:
            engine->states[uid] = 2;
            break;
        case Given::FinishedInTheEngine:
            engine->states[uid] = 9;
            break;
        case Given::StopAskedRunningInTheEngine:
            session().addStopingJob(uid);
            engine->states[uid] = 2;
            break;
        }
        std::vector<EngineEvent> events;
        for (Ev e : c.events)
            events.push_back(make(e, uid));
        // The row's events go over together, so the checks see where the whole sequence ends and
        // not the steps between.
        send(std::move(events));
        EXPECT_EQ(task->stateValue(), c.expectedState);
        EXPECT_EQ(suspension(*task), c.suspended);
        EXPECT_EQ(logTypes(*task), c.log);
        // A stop request is used up by the stop or the failure that answers it; one left behind
        // would turn a later failure of the same job into a stop.
        EXPECT_TRUE(session().stopingJobsArray().empty());
        // The fake engine outlives the row, so its record of waiting and running jobs is emptied
        // here.
        engine->waiting.clear();
        engine->states.clear();
    }
}

// Endings can arrive for connections whose start was never reported, and the count must not fall
// into debt for them.
TEST_F(EventsJobsTest, ConnectionCountsNeverGoBelowZero)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    // Two endings with no start: the count stays at 0 instead of reaching -2.
    send({event(Names::ThreadSuccessNotification, task->uidValue(), {{"order", int32_t(0)}}),
          resumable(task->uidValue(), Exceptions::STATUS_RECEIVE_ERROR)});
    EXPECT_EQ(task->currentThreadsCountValue(), 0);
    // From 0 the two starts and one ending give 0 + 1 + 1 - 1 = 1; starting from a hidden -2 this
    // would come out as -1.
    send({event(Names::StartParentThreadNotification, task->uidValue()),
          event(Names::StartChildThreadNotification, task->uidValue(), {{"orderid", int32_t(1)}}),
          event(Names::ThreadSuccessNotification, task->uidValue(), {{"order", int32_t(1)}})});
    EXPECT_EQ(task->currentThreadsCountValue(), 1);
    // The engine counts connections from 0 and the log from 1, so order 1 reads as connection 2.
    EXPECT_EQ(task->downloadLog().back().message(), "Connection 2 finished");
}

TEST_F(EventsJobsTest, AFailedJobLogsTheStatusAndTheSystemError)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    send(critical(task->uidValue(), Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED));
    ASSERT_EQ(task->downloadLog().size(), 1u);
    const KavoLogItem& item = task->downloadLog().front();
    // The text joins the status and the system error, while the item also keeps each as a number
    // of its own.
    EXPECT_EQ(item.message(), "Download failed: Could not connect to the server: Connection refused");
    EXPECT_EQ(item.state(), Exceptions::STATUS_CONNECT_ERROR);
    EXPECT_EQ(item.errCode(), ECONNREFUSED);
    // The event named connection 0, yet the line is filed under no connection: it tells of the job
    // as a whole.
    EXPECT_EQ(item.order(), -1);
    EXPECT_EQ(task->errCount(), 1);
}

// A run that failed before it got anywhere comes as one event; one that repeats the run before it adds no lines of
// its own but counts on one line under that run, and anything else in the log between them starts afresh. A run the
// engine stopped by itself to let a job ahead of it run, the job waiting again, leaves nothing between them.
TEST_F(EventsJobsTest, AFailedRunThatRepeatsTheLastOneIsCountedOnOneLine)
{
    // What can happen to the job between two looks at its log: a failed run, a line from a
    // connection, or one of three kinds of stop.
    enum class Step {
        Refused,
        RefusedElsewhere,
        FailedForGood,
        ALineBetween,
        PushedBack,
        PushedBackRunningAgain,
        StoppedByTheUser
    };
    // Plays one step through a single event. It hides the fixture's send, which is why the calls
    // inside go through this->.
    const auto send = [this](uint32_t uid, Step step) {
        if (step == Step::ALineBetween) {
            this->send(event(Names::ProtocolLogMsgNotification, uid,
                             {{"orderid", int32_t(0)}, {"type", int32_t(10)}, {"msg", std::string("GET / HTTP/1.1")}}));
            return;
        }
        // The three stops send the same event; only what the engine and the session hold at that
        // moment tells them apart. Waiting or running again means the engine acted by itself, and
        // a request in the session means the user did.
        if (step == Step::PushedBack)
            engine->waiting.insert(uid);
        if (step == Step::PushedBackRunningAgain)
            engine->states[uid] = 2;
        if (step == Step::StoppedByTheUser)
            session().addStopingJob(uid);
        const bool stopped =
            step == Step::PushedBack || step == Step::PushedBackRunningAgain || step == Step::StoppedByTheUser;
        const bool forGood = step == Step::FailedForGood;
        // The address is part of the run's lines, so a different one makes the run differ from the
        // one before it although the error is the same.
        const std::string host = step == Step::RefusedElsewhere ? "127.0.0.2:80" : "127.0.0.1:80";
        const auto line = [](int32_t type, std::string msg) {
            return EventsHandling::EngineDictionary{{"orderid", int32_t(0)}, {"type", type}, {"msg", std::move(msg)}};
        };
        EventsHandling::EngineArray lines{line(0, ""), line(1, ""), line(2, host), line(8, ""), line(7, "")};
        // One event carries the whole run. A stopped run has status 0, and only a final failure
        // carries a system error and the critical mark.
        this->send(event(Names::JobRunFailedNotification, uid,
                         {{"order", int32_t(0)},
                          {"status", int32_t(stopped ? 0 : Exceptions::STATUS_CONNECT_ERROR)},
                          {"errcode", int32_t(forGood ? ECONNREFUSED : 0)},
                          {"critical", forGood},
                          {"stopped", stopped},
                          {"loaded", int64_t(0)},
                          {"lines", std::move(lines)}}));
        // Without this a job marked as waiting or running would still be so at the next step, and
        // a later stop or failure would be judged by it.
        engine->waiting.clear();
        engine->states.clear();
    };
    const TaskLogTexts texts;
    const std::string retried = texts.resumableErrorMessage(Exceptions::STATUS_CONNECT_ERROR);
    const std::string failed = texts.criticalErrorMessage(Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED);
    struct Case {
        const char* what;
        std::vector<Step> steps;
        size_t runsInFull; // the runs whose lines the log shows
        std::string lastLine;
        // The error shown for the task leaves out the count that the last log line may carry.
        std::string errorLine;
    };
    // The number is that of the repeats, not of the runs: four alike are one run in full and
    // "again, 3 times". A run is compared with the one just before it, so with another address in
    // the middle the third run is written in full although it equals the first.
    const Case cases[] = {
        {"one run", {Step::Refused}, 1, retried, retried},
        {"two alike", {Step::Refused, Step::Refused}, 1, retried + " (again)", retried},
        {"four alike",
         {Step::Refused, Step::Refused, Step::Refused, Step::Refused},
         1,
         retried + " (again, 3 times)",
         retried},
        {"another address between", {Step::Refused, Step::RefusedElsewhere, Step::Refused}, 3, retried, retried},
        {"a line between", {Step::Refused, Step::ALineBetween, Step::Refused}, 2, retried, retried},
        {"failed for good after", {Step::Refused, Step::Refused, Step::FailedForGood}, 2, failed, failed},
        {"pushed back between",
         {Step::Refused, Step::PushedBack, Step::Refused, Step::PushedBack, Step::Refused},
         1,
         retried + " (again, 2 times)",
         retried},
        {"pushed back first", {Step::PushedBack, Step::Refused, Step::Refused}, 1, retried + " (again)", retried},
        {"pushed back and running again between",
         {Step::Refused, Step::PushedBackRunningAgain, Step::Refused},
         1,
         retried + " (again)",
         retried},
        {"stopped by the user between", {Step::Refused, Step::StoppedByTheUser, Step::Refused}, 3, retried, retried},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Named after the row, so each row has its own file and package in the one downloads
        // folder.
        const RVUrl::Ptr task = makeTask(std::string(c.what) + ".bin", TaskState::queued);
        for (const Step step : c.steps)
            send(task->uidValue(), step);
        const std::vector<int> types = logTypes(*task);
        EXPECT_EQ(size_t(std::count(types.begin(), types.end(), int(TaskLogTexts::TaskStart))), c.runsInFull);
        // Each run in full: its start, its connection's start and lines, its end and its error.
        EXPECT_EQ(size_t(std::count(types.begin(), types.end(), int(TaskLogTexts::ThreadCompleted))), c.runsInFull);
        ASSERT_FALSE(task->downloadLog().empty());
        EXPECT_EQ(task->downloadLog().back().message(), c.lastLine);
        EXPECT_EQ(task->errorLine(), c.errorLine);
        // Folding saves lines, not counts: four runs alike still give an error count of 4. Stops
        // and single log lines do not count as failures.
        const auto failures = std::count_if(c.steps.begin(), c.steps.end(), [](Step s) {
            return s != Step::ALineBetween && s != Step::PushedBack && s != Step::PushedBackRunningAgain &&
                   s != Step::StoppedByTheUser;
        });
        EXPECT_EQ(task->errCount(), int(failures));
        // Only the user's stop is told.
        EXPECT_EQ(std::count(types.begin(), types.end(), int(TaskLogTexts::TaskStop)),
                  std::count(c.steps.begin(), c.steps.end(), Step::StoppedByTheUser));
        // This holds for the final failure too, whose task ends in the same state as one whose
        // last run may be repeated.
        EXPECT_EQ(task->stateValue(), TaskState::resumableError);
        // A failed run arrives without separate start and end events, and must not leave a
        // connection counted as open.
        EXPECT_EQ(task->currentThreadsCountValue(), 0);
    }
}

// No task has uid 4242, so nobody could resume or stop this job later.
TEST_F(EventsJobsTest, AResumableErrorOfAJobWithoutATaskTakesTheJobOutOfTheEngine)
{
    send(resumable(4242, Exceptions::STATUS_CONNECT_ERROR));
    // The whole list is compared: the job is stopped before it is removed, and the engine is asked
    // for nothing else.
    EXPECT_EQ(engine->opsLog(), (std::vector<std::string>{"StopJob 4242", "RemoveJob 4242"}));
}

TEST_F(EventsJobsTest, AResumableErrorOfATaskMadeFromAnotherStopsBothAndKeepsBothPackages)
{
    const RVUrl::Ptr parent = makeTask("parent.bin", 2);
    const RVUrl::Ptr child = makeTask("child.bin", 2);
    // This link is what makes the child's error reach the parent.
    child->setParentUid(parent->uidValue());
    const std::filesystem::path parentPartial = writePartial(*parent, "parent bytes");
    const std::filesystem::path childPartial = writePartial(*child, "child bytes");

    // Only the child is named in the event; the parent's state and its suspended flag must follow
    // from the link.
    send(resumable(child->uidValue(), Exceptions::STATUS_RECEIVE_ERROR));
    EXPECT_EQ(child->stateValue(), 11);
    EXPECT_EQ(parent->stateValue(), 11);
    EXPECT_TRUE(parent->isSuspendedValue());
    // Both partial files have to stay, since they hold the bytes already downloaded.
    EXPECT_TRUE(std::filesystem::exists(parentPartial));
    EXPECT_TRUE(std::filesystem::exists(childPartial));
}

TEST_F(EventsJobsTest, EventsOfDeletedTasksChangeNothing)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    const uint32_t uid = task->uidValue();
    // Takes the state from 6 to 5, the value the last checks compare with.
    send(added(uid, 5)); // the controller now knows the task
    tasker().deleteTask(uid);
    session().SaveTasks();
    // For a living task these would bring state 6, 2 or 11 and add log lines. The test still holds
    // the object after the store let it go, so it can see that nothing touched it.
    send({added(uid, 2), stopped(uid), logMessage(uid, 9, ""), critical(uid, 3, 0)});
    EXPECT_EQ(task->stateValue(), 5);
    EXPECT_TRUE(task->downloadLog().empty());
}

// The windows' side, recording what the session asks of it; its log window keeps the windows' view of it
// current as the real one does.
class LogWindowSide : public CommandedWindows, public RowRecorder, public TagTableRecorder {
public:
    // Marks the window as closed but keeps its uid, which is read from the view itself.
    void closeLogWindow() override { view->setLogWindow(false, view->logWindowUid()); }

    // Not owned, and null until SetUp points it at the controller's view; a close request before
    // that would go through a null pointer.
    ViewState* view = nullptr;
    // One count for three signals, so a test sees how often the list would be rebuilt and not
    // which signal asked for it.
    int compactRebuilds = 0;
};

class EventsWindowsTest : public EventsJobsTest {
protected:
    void SetUp() override
    {
        // The base launches first: the session, the view and the lists connected below exist only
        // after that.
        EventsJobsTest::SetUp();
        *recording = LogWindowSide(); // what launch asked is not looked at
        // Set after the reset above, which puts the view back to null along with the counters.
        recording->view = &viewState();
        // As the program connects its windows.
        recording->RowRecorder::follow(session());
        recording->TagTableRecorder::follow(visibleTasks());
        // Stands in for the program's own wiring: the session only asks for the window to be
        // closed, and the view changes because this slot does it.
        QObject::connect(&session(), &TaskSession::logWindowCloseRequested, &session(),
                         [this] { recording->closeLogWindow(); });
        // The session's word that tasks came or went rebuilds the compact list too, and so do a rebuilt visible
        // list and a new look at the downloading tasks, as the program wires the main window.
        QObject::connect(&session(), &TaskSession::tasksChanged, &session(), [this] { ++recording->compactRebuilds; });
        // Goes to the same counter as the session's signal, so an event that raised both would
        // count as two rebuilds, and the exact numbers in the tests would show it.
        QObject::connect(&visibleTasks(), &VisibleTasks::visibleTasksChanged, &visibleTasks(),
                         [this] { ++recording->compactRebuilds; });
        QObject::connect(&completion(), &CompletionActions::downloadingTasksChecked, &completion(),
                         [this] { ++recording->compactRebuilds; });
    }
    std::shared_ptr<LogWindowSide> recording = std::make_shared<LogWindowSide>();
};

TEST_F(EventsWindowsTest, DeletedJobsCloseTheirLogWindowAndReloadTheTagTableOnceAfterTheBurst)
{
    const ViewState& view = viewState();
    // The window shows the log of uid 7. None of the three uids has a task here; the window is
    // matched by uid alone.
    viewState().setLogWindow(true, 7);
    send({event(Names::JobDeletedNotification, 5, {{"status", true}})});
    EXPECT_TRUE(view.isLogWindowShowed()) << "another task's log stays open";
    send({event(Names::JobDeletedNotification, 6, {{"status", true}}),
          event(Names::JobDeletedNotification, 7, {{"status", true}})});
    EXPECT_FALSE(view.isLogWindowShowed());
    // One rebuild for each deleted job, 5, 6 and 7, even though the last two came in one burst.
    EXPECT_EQ(recording->compactRebuilds, 3);
    EXPECT_EQ(recording->tagTableReloads, 0) << "not before the burst has settled";
    // The reload is put off, so the loop has to run until it comes. Draining the events afterwards
    // gives a second reload the chance to show up, and only then does the count of one mean
    // something.
    ASSERT_TRUE(runLoopUntil([&] { return recording->tagTableReloads > 0; }, std::chrono::seconds(2)));
    drainEvents();
    EXPECT_EQ(recording->tagTableReloads, 1);
}

TEST_F(EventsWindowsTest, StopsAndFirstConnectionsRebuildTheCompactList)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    send({stopped(task->uidValue())});
    // The stop makes exactly one rebuild; the first connection after it brings the total to two.
    EXPECT_EQ(recording->compactRebuilds, 1);
    send({event(Names::StartParentThreadNotification, task->uidValue())});
    EXPECT_EQ(recording->compactRebuilds, 2);
}

TEST_F(EventsWindowsTest, AddedJobsRefreshTheirRowAndStayVisibleUnderTheTagFilter)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    const RVTag::Ptr selected = tagger().tagWithName("Selected");
    const RVTag::Ptr own = tagger().tagWithName("Own");
    task->addTagsObject(own);
    // The task carries only its own tag, so under this filter it would be out of sight.
    tagger().setSelectedTags({selected});
    send(added(task->uidValue(), 6));
    EXPECT_EQ(recording->refreshed, std::vector<uint32_t>{task->uidValue()});
    // The filter is widened and not replaced: the task's tag is added after the one the user
    // chose.
    EXPECT_EQ(tagger().selectedTags(), (std::vector<RVTag::Ptr>{selected, own}));
    EXPECT_FALSE(tasker().allowCaching());
}

} // namespace
} // namespace AppTests
