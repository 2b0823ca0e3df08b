// What the controller's events start when all downloads are done: the countdown and the action it ends in, and
// sleep prevention while tasks download.
#include "EventsFixture.h"
#include "LogCapture.h"

#include "App/Completion/CompletionActions.h"
#include "CountdownWindows.h"
#include "LogCapture.h"

namespace AppTests {
namespace {

using namespace std::chrono_literals;
namespace Names = EventsHandling;

class CompletionActionsControllerTest : public EventsFixture {
protected:
    // The same object receives the window calls and the alert sheets, so a test can check that the
    // main window comes forward together with the countdown's alert.
    CompletionActionsControllerTest()
    {
        windows = countdownWindows;
        alertSheets = countdownWindows;
    }

    // A task the controller's task list knows, as intake leaves it.
    RVUrl::Ptr listedTask(const std::string& name, int state)
    {
        // The task is made behind the task list's back, so caching is switched off afterwards to
        // have the list read afresh and include it.
        const RVUrl::Ptr task = makeTask(name, state);
        face().tasker()->setAllowCaching(false);
        return task;
    }

    // A downloading task whose job then completes.
    void downloadAndComplete(const std::string& name)
    {
        const RVUrl::Ptr task = listedTask(name, 2);
        // The size, the four bytes of "data" and the event's two totals all agree, so the job
        // counts as completely loaded.
        task->setFileSizeValue(4);
        writePartial(*task, "data");
        send(event(Names::JobCompletedNotification, task->uidValue(),
                   {{"seconds", int64_t(1)}, {"filesize", int64_t(4)}, {"actuallyloaded", int64_t(4)}}));
    }

    // Compares the whole list of power requests, so an action carried out twice, or a different
    // one beside it, does not pass. Action 2 makes no power request and is recognised by the
    // application terminating.
    bool acted(int action) const
    {
        switch (action) {
        case 0:
            return desktop->power == std::vector<std::string>{"shutdown"};
        case 1:
            return desktop->power == std::vector<std::string>{"sleep"};
        default:
            return face().isTerminateApp();
        }
    }

    std::shared_ptr<CountdownWindows> countdownWindows = std::make_shared<CountdownWindows>();
};

std::vector<int> thirtyToOne()
{
    std::vector<int> counts;
    // Stops at 1: the countdown never shows zero, because it acts in the same tick that shows the
    // last count.
    for (int second = 30; second >= 1; --second)
        counts.push_back(second);
    return counts;
}

TEST_F(CompletionActionsControllerTest, TheCountdownShowsThirtyToOneAndActsAtItsLastCount)
{
    struct Case {
        int action;
        const char* firstMessage;
    };
    // Quitting must stay the last case, since the loop returns after it and later cases would not
    // run.
    const std::vector<Case> cases = {
        {0, "All downloads are complete. The computer will shut down in 30 seconds."},
        {1, "All downloads are complete. The computer will sleep in 30 seconds."},
        {2, "All downloads are complete. Kavo will quit in 30 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        chooseCompletionAction(true, c.action);
        // The last download held the machine awake; the countdown's end comes before the 0.5 s check.
        const RVUrl::Ptr first = listedTask("held.bin", 5);
        send(event(Names::StartParentThreadNotification, first->uidValue()));
        ASSERT_TRUE(runLoopUntil([&] { return desktop->held; }, 2s));
        // Set directly, without an event, so the inhibitor is still held when the countdown
        // begins. State 9 is a finished task; left as it was, this one would keep the countdown
        // from starting.
        first->setStateValue(9);

        downloadAndComplete("last.bin");
        // Cleared after the download so that the count checked at the end belongs to this
        // countdown alone.
        countdownWindows->shown = 0;
        ASSERT_EQ(ticks->runningCount(), 1);
        EXPECT_EQ(ticks->lastInterval(), 1000ms);
        EXPECT_TRUE(countdownWindows->messages.empty()) << "the alert comes with the first tick";

        // Twenty-nine ticks show the counts 30 down to 2 and must not act yet. The thirtieth, sent
        // separately below, shows 1 and acts.
        for (int tick = 1; tick < 30; ++tick)
            ticks->tick();
        EXPECT_FALSE(acted(c.action)) << "not before the 30th second";
        EXPECT_TRUE(desktop->power.empty());
        ticks->tick();

        EXPECT_TRUE(acted(c.action));
        ASSERT_FALSE(countdownWindows->messages.empty());
        EXPECT_EQ(countdownWindows->messages.front(), c.firstMessage);
        EXPECT_EQ(countdownWindows->counts(), thirtyToOne());
        // The order matters to whoever answers the sheet: the first button cancels and the second
        // confirms.
        EXPECT_EQ(countdownWindows->requests.at(0).buttonKeys, (std::vector<std::string>{"CancelButton", "OKButton"}));
        EXPECT_EQ(countdownWindows->shown, 1) << "the main window comes forward with the alert";
        EXPECT_FALSE(countdownWindows->sheetOpen);
        EXPECT_EQ(ticks->runningCount(), 0);
        if (c.action == 2)
            return; // quitting ended the controller's work
        // The held task, the power requests and the messages are cleared because the next case
        // compares whole lists and looks at the first message.
        dropTask(first);
        desktop->power.clear();
        countdownWindows->messages.clear();
    }
}

TEST_F(CompletionActionsControllerTest, SleepIsPreventedOnceWhileATaskDownloadsAndAllowedAfterwards)
{
    const RVUrl::Ptr first = listedTask("first.bin", 5);
    const RVUrl::Ptr second = listedTask("second.bin", 5);
    send(event(Names::StartParentThreadNotification, first->uidValue()));
    EXPECT_EQ(desktop->acquired, 0) << "checked 0.5 s after the last event";
    ASSERT_TRUE(runLoopUntil([&] { return desktop->held; }, 2s));
    send(event(Names::StartParentThreadNotification, second->uidValue()));
    send(event(Names::JobStoppedNotification, first->uidValue()));
    // Longer than the 0.5 s delay of the check, so a wrong release after the first task stopped
    // would already have happened.
    TestSupport::runLoopFor(700ms);
    // The counter grows with each request, so 1 also rules out a release followed by a new request
    // between the two tasks.
    EXPECT_EQ(desktop->acquired, 1) << "held while one still downloads";
    EXPECT_EQ(desktop->released, 0);

    send(event(Names::JobStoppedNotification, second->uidValue()));
    EXPECT_TRUE(runLoopUntil([&] { return !desktop->held; }, 2s));
    EXPECT_EQ(desktop->released, 1);

    // Held again, then quitting lets the machine sleep.
    send(event(Names::StartParentThreadNotification, second->uidValue()));
    ASSERT_TRUE(runLoopUntil([&] { return desktop->held; }, 2s));
    quit();
    EXPECT_FALSE(desktop->held);
    // One request from the first stretch and one from the second; quitting releases without asking
    // again.
    EXPECT_EQ(desktop->acquired, 2);
}

} // namespace
} // namespace AppTests
