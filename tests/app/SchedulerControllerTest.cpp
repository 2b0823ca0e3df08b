// The hourly scheduler in the controller: what each schedule state does to the scheduled tasks, its entry points,
// the stop action at the end of a period, and the number of scheduled tasks written when quitting.
#include "SpeedFixture.h"

#include "App/AppDelegate.h"
#include "App/Completion/CompletionActions.h"
#include "App/Schedule/Scheduler.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedScheduleNames.h"
#include "HelperFile.h"
#include "LogCapture.h"
#include "Platform/NotificationCenter.h"

#include <set>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
using TestSupport::runLoopFor;
using Calls = std::vector<std::pair<uint32_t, int64_t>>;

// The fixture holds one task per kind the scheduler has to tell apart: three unfinished scheduled
// ones, a finished scheduled one and an unfinished one outside the schedule. A wrong choice of
// tasks therefore shows up as an extra or a missing uid in a test's lists.
class SchedulerControllerTest : public SpeedFixture {
protected:
    // The tasks are made only after launch and its queued work are done, so the pass over the
    // schedule that belongs to launching finds none of them and cannot change the states set here.
    void SetUp() override
    {
        // Tuesday 9:00 to 11:59 at full speed.
        Platform::Array week = emptyWeekGrid();
        // Both hours are included: day 2 with 9 to 11 fills three cells, so 11:59 is inside the
        // period and 12:00 is the first moment outside it.
        setCells(week, 2, 9, 11, 1);
        settings()[std::string(kSchedulerEnabledKey)] = true;
        settings()["SpeedLimitSchedule"] = week;
        saveSettings();
        launch();
        // Launch applies the schedule in later passes of the loop.
        drainEvents();
        stopped = makeTask("stopped.bin", 6, true);
        waiting = makeTask("waiting.bin", 7, true);
        running = makeTask("running.bin", 2, true);
        finished = makeTask("finished.bin", 9, true);
        unscheduled = makeTask("other.bin", 6, false);
        // Whatever launching and making the tasks recorded is dropped here, because the tests
        // compare whole lists and totals, not differences.
        engine->calls.clear();
        speedWindows->refreshed.clear();
        speedWindows->mainWindowShown = 0;
        app->session().clearStopingJobs();
    }

    // The finished task is handed over too, so leaving it alone has to be the scheduler's own
    // decision. The order matters, as the expected engine calls are compared in it.
    std::vector<RVTask::Ptr> scheduledTasks() const { return {stopped, waiting, running, finished}; }
    std::vector<uint32_t> uids(std::initializer_list<RVUrl::Ptr> tasks) const
    {
        std::vector<uint32_t> found;
        for (const RVUrl::Ptr& task : tasks)
            found.push_back(task->uidValue());
        return found;
    }

    RVUrl::Ptr stopped, waiting, running, finished, unscheduled;
};

TEST_F(SchedulerControllerTest, EachStateActsOnTheUnfinishedScheduledTasks)
{
    // The finished task is missing on purpose: it gets no mode although it is in the list passed
    // in.
    const auto all = [&](int64_t mode) {
        return Calls{{stopped->uidValue(), mode}, {waiting->uidValue(), mode}, {running->uidValue(), mode}};
    };
    const struct {
        std::string name;
        int state;
        bool enabled;
        Calls modes; // SetJobScheduleMode
        // A set, because neither the order of the refreshes nor a row refreshed twice matters
        // here.
        std::set<uint32_t> started; // refreshed after a start; stopping may refresh rows too
        std::vector<uint32_t> stopping;
    } cases[] = {
        {"full speed", 1, true, all(0), {stopped->uidValue(), waiting->uidValue()}, {}},
        {"download only", 3, true, all(1), {stopped->uidValue(), waiting->uidValue()}, {}},
        {"seeding only", 2, true, {}, {}, uids({running})},
        {"period ended", 0, true, {}, {}, uids({running})},
        {"nothing to do", -2, true, {}, {}, uids({running})},
        {"a bad grid does nothing", -1, true, {}, {}, {}},
        {"scheduling off resets", 1, false, all(0), {}, uids({running})},
    };
    // The state alone does not decide. State 1 with scheduling on gives mode 0 to three tasks,
    // starts two and stops none; the same state 1 with scheduling off also gives mode 0, but
    // starts none and stops the running task.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings()[std::string(kSchedulerEnabledKey)] = c.enabled;
        // The cases share their tasks, so the flag is cleared each time; otherwise a value set by
        // an earlier stopping case would still be there for the check at the end.
        for (const RVUrl::Ptr& task : {stopped, waiting, running})
            task->setIsSuportResumeValue(false);
        engine->calls.clear();
        speedWindows->refreshed.clear();
        app->session().clearStopingJobs();

        // The state is passed in directly, past the grid and the clock, which lets the table
        // include -1 and -2 without a grid that produces them.
        app->scheduler().processScheduledTasks(scheduledTasks(), c.state, false);

        EXPECT_EQ(engineCalls("SetJobScheduleMode"), c.modes);
        if (c.stopping.empty()) {
            EXPECT_EQ(std::set<uint32_t>(speedWindows->refreshed.begin(), speedWindows->refreshed.end()), c.started);
        }
        EXPECT_EQ(app->session().stopingJobsArray(), c.stopping);
        // A task stopped by the schedule is resumed at its next period.
        EXPECT_EQ(running->isSuportResumeValue(), !c.stopping.empty());
    }
}

TEST_F(SchedulerControllerTest, OnlyTheHelpersWakeUpEndsAPeriodWithTheStopAction)
{
    settings()["OnSchedulerStopEnable"] = true;
    settings()["OnSchedulerStopActionType"] = 1;
    // Hour 12 is unmarked and hour 11 was the last marked one, so every entry point below finds a
    // period that ended ten minutes ago. Only the way in differs between the cases.
    clock = localTime(tuesday, 12, 10); // the period has just ended
    const struct {
        std::string name;
        std::function<void()> run;
        bool stopAction;
    } cases[] = {
        {"the helper's wake-up", [&] { app->scheduler().runScheduledTasksHandler(true); }, true},
        {"the scripting command", [&] { app->scheduler().runScheduledTasks(); }, false},
        {"a schedule change", [&] { app->scheduler().scheduleSettingsChanged({}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        app->session().clearStopingJobs();
        c.run();
        drainEvents();
        // Every unfinished scheduled task stops at once, the running one awaited; the stop action a second later.
        EXPECT_EQ(app->session().stopingJobsArray(), uids({running}));
        // The queue is already empty here and the tasks are stopped, so this line fails if the
        // stop action comes together with the stopping and not after its delay.
        EXPECT_FALSE(log.contains("stop action"));
        // An expected action is polled for and may be late by up to 3 s. An action that must not
        // come can only be waited out, here for 1.3 s, a little longer than its delay of one
        // second.
        if (c.stopAction)
            EXPECT_TRUE(runLoopUntil([&] { return log.contains("scheduled period ended: stop action 1"); }, 3s));
        else
            runLoopFor(1300ms);
        EXPECT_EQ(log.contains("scheduled period ended: stop action 1"), c.stopAction);
        // The stop action is the sleep action's countdown.
        EXPECT_EQ(app->completion().sleepAfterCompletedAll(), c.stopAction);
        EXPECT_EQ(ticks->runningCount(), c.stopAction ? 1 : 0);
        // The countdown's alert is ended and the action put back to -1, as the later cases expect
        // no sleep action and no running tick, which the first case would otherwise leave behind.
        app->completion().alertDidEnd(PromptAnswer::firstButton);
        app->completion().setCompletedAllAction(-1);
    }

    LogCapture log;
    // This is the same wake-up as in the first case, with action type 1 still stored: the enabling
    // setting alone holds the action back.
    settings()["OnSchedulerStopEnable"] = false;
    app->scheduler().runScheduledTasksHandler(true);
    runLoopFor(1300ms);
    EXPECT_FALSE(log.contains("stop action"));
}

TEST_F(SchedulerControllerTest, AScheduleChangeReachesTheHelperAndTheTasks)
{
    // The helper's file has to exist beforehand, since the count is not written into a missing
    // one.
    writeHelperFile();
    Platform::Array week = emptyWeekGrid();
    // One cell only, hour 10 of day 2, with state 3. Mode 1 in the calls expected below is what
    // that state gives, so they also show that the new grid was read and not the one from SetUp.
    setCells(week, 2, 10, 10, 3);
    settings()["SpeedLimitSchedule"] = week;

    app->scheduler().scheduleSettingsChanged(week);
    drainEvents();
    EXPECT_EQ(helperValue("SpeedLimitSchedule"), Platform::Value(week));
    EXPECT_EQ(engineCalls("SetJobScheduleMode"),
              (Calls{{stopped->uidValue(), 1}, {waiting->uidValue(), 1}, {running->uidValue(), 1}}));
    // The grid is in the file as soon as the queue is empty, while the count is written after a
    // delay and has to be waited for.
    EXPECT_TRUE(runLoopUntil([&] { return !helperValue("ScheduledTasksCount").isAbsent(); }, 2s));
    // Four, because the finished task still counts as scheduled although no mode is set for it.
    EXPECT_EQ(helperValue("ScheduledTasksCount"), Platform::Value(4));

    // Switched off, without a grid: the stored grid goes out, every scheduled task stops.
    setCells(week, 2, 10, 10, 1);
    settings()["SpeedLimitSchedule"] = week;
    settings()[std::string(kSchedulerEnabledKey)] = false;
    engine->calls.clear();
    app->scheduler().scheduleSettingsChanged({});
    drainEvents();
    EXPECT_EQ(helperValue("SpeedLimitSchedule"), Platform::Value(week));
    EXPECT_EQ(engineCalls("SetJobScheduleMode"),
              (Calls{{stopped->uidValue(), 0}, {waiting->uidValue(), 0}, {running->uidValue(), 0}}));
    // Mode 0 alone would also fit full speed, the state now in the grid. The running task being
    // stopped is what shows that the switch was obeyed.
    EXPECT_EQ(app->session().stopingJobsArray(), uids({running}));
    EXPECT_EQ(speedWindows->mainWindowShown, 0);

    // The explicit command brings up the main window even with scheduling off; the two schedule
    // changes before it did not.
    app->scheduler().runScheduledTasks();
    drainEvents();
    EXPECT_EQ(speedWindows->mainWindowShown, 1);
}

TEST_F(SchedulerControllerTest, QuittingWritesTheCountAtOnce)
{
    writeHelperFile();
    // One of the four scheduled tasks leaves the schedule, so the 3 read below cannot be a count
    // from before this change.
    finished->setIsScheduledValue(false);
    app->session().SaveTasks();
    quit();
    // The file is read without running the loop again, so a count left to the delayed write would
    // be missing here.
    EXPECT_EQ(helperValue("ScheduledTasksCount"), Platform::Value(3));
}

} // namespace
} // namespace AppTests
