// When all downloads are done, on their own: the countdown's answers and its second look, the notice of each
// finished download, and the sleep inhibitor's refusals. What the controller's events start is in
// CompletionActionsControllerTest.
#include "ServiceFixture.h"

#include "App/Completion/CompletionActions.h"
#include "App/TaskList/ViewState.h"
#include "CountdownWindows.h"
#include "FakeDesktop.h"
#include "FakeTicks.h"
#include "LogCapture.h"

namespace AppTests {
namespace {

using namespace std::chrono_literals;

// Drives the completion service without the application's controller. Its collaborators are fakes,
// and time passes only when a test calls tick, so a 30-second countdown runs at once. Only the
// sleep check and the notifications still need the event loop.
class CompletionActionsTest : public ServiceFixture {
protected:
    CompletionActionsTest()
    {
        // The service gets plain pointers to the members below. It is declared after them and
        // therefore destroyed first, while they are all still alive.
        CompletionActions::World world;
        world.engine = engine.get();
        world.view = &view;
        world.desktop = desktop.get();
        world.ticks = ticks.get();
        world.alertSheets = countdownWindows.get();
        completion = std::make_unique<CompletionActions>(*tasker, std::move(world));
        // The service is also the connection's context, so the connection ends with it and the
        // captured fixture is not called afterwards.
        QObject::connect(completion.get(), &CompletionActions::mainWindowRequested, completion.get(),
                         [this] { countdownWindows->showMainWindow(); });
    }

    // The last download finished: the controller asks for the action, with the task manager's list read afresh.
    void downloadAndComplete(const std::string& name)
    {
        makeTask(name, 9);
        completion->OnAllTasksCompleteAction();
    }
    void dropTask(const RVUrl::Ptr& task)
    {
        tasker->deleteTask(task->uidValue());
        // The cached list could still hold the deleted task, so it is read afresh for the next
        // case.
        tasker->setAllowCaching(false);
    }

    std::shared_ptr<CountdownWindows> countdownWindows = std::make_shared<CountdownWindows>();
    ViewState view;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeTicks> ticks = std::make_shared<FakeTicks>();
    std::unique_ptr<CompletionActions> completion;
};

TEST_F(CompletionActionsTest, TheUsersButtonActsAtOnceOrCancelsAndKeepsTheChoice)
{
    chooseCompletionAction(true, 1);
    downloadAndComplete("a.bin");
    ticks->tick();
    // The sheet opens with the first tick, and only then is there a callback through which the
    // test can press a button.
    ASSERT_TRUE(countdownWindows->ended);
    countdownWindows->ended(PromptAnswer::firstButton);
    EXPECT_TRUE(desktop->power.empty());
    EXPECT_EQ(ticks->runningCount(), 0);
    EXPECT_FALSE(countdownWindows->sheetOpen);
    EXPECT_TRUE(completion->sleepAfterCompletedAll()) << "Cancel keeps the action for the next countdown";

    // Starts a second countdown with no new download; it can end in sleep only because Cancel kept
    // the choice.
    completion->completedAll();
    ticks->tick();
    ticks->tick();
    ASSERT_TRUE(countdownWindows->sheetOpen);
    countdownWindows->ended(PromptAnswer::secondButton);
    // Only two of the thirty counts have passed, so the action comes from the button and not from
    // the countdown's end.
    EXPECT_EQ(desktop->power, std::vector<std::string>{"sleep"});
    EXPECT_EQ(ticks->runningCount(), 0);
}

TEST_F(CompletionActionsTest, NoCountdownWhenTheSettingIsOffOrATaskIsStillToCome)
{
    struct Case {
        const char* name;
        bool enabled;
        std::optional<int> otherState;
        std::optional<uint32_t> otherJobState; // the engine's
        bool counts;
    };
    // Queued and downloading tasks hold the countdown back, a stopped one does not. For a failed
    // task, state 11, the engine's job state decides: 7 and 10 mean a retry is still to come, 6
    // means none is.
    const std::vector<Case> cases = {
        {"the setting is off", false, std::nullopt, std::nullopt, false},
        {"a task is still queued", true, 5, std::nullopt, false},
        {"a task is still downloading", true, 2, std::nullopt, false},
        {"a stopped task does not count", true, 6, std::nullopt, true},
        {"a failed task waits for its retry", true, 11, 7, false},
        {"a failed task's retry is starting", true, 11, 10, false},
        {"a failed task whose job stopped does not count", true, 11, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseCompletionAction(c.enabled, 0);
        const RVUrl::Ptr other = c.otherState ? makeTask("other.bin", *c.otherState) : nullptr;
        // Job states are stored by uid, so a case that gives one must also give a task state;
        // otherwise there is no task to take the uid from.
        if (c.otherJobState)
            engine->states[other->uidValue()] = *c.otherJobState;
        downloadAndComplete("done.bin");
        EXPECT_EQ(ticks->runningCount(), c.counts ? 1 : 0);
        // Answering with Cancel stops a countdown that has not opened its sheet yet and does no
        // harm where none started. Without it, the ticks of a case that counts would still run in
        // the next one, which expects none.
        completion->alertDidEnd(PromptAnswer::firstButton);
        if (other)
            dropTask(other);
    }
}

TEST_F(CompletionActionsTest, TheCountdownLooksAgainBeforeActing)
{
    struct Case {
        const char* name;
        int state; // the task that has work again
        std::optional<uint32_t> jobState;
        bool byUser; // else the last count
    };
    const Case cases[] = {
        {"a download started, at the last count", 2, std::nullopt, false},
        {"a retry is waiting, at the last count", 11, 7, false},
        {"a download started, confirmed by the user", 2, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseCompletionAction(true, 0);
        // Starts as stopped, state 6, which does not hold the countdown back. Its state changes
        // only once the sheet is open, so the second look has to find it.
        const RVUrl::Ptr other = makeTask("other.bin", 6);
        downloadAndComplete("done.bin");
        ticks->tick();
        ASSERT_TRUE(countdownWindows->sheetOpen);
        other->setStateValue(c.state);
        if (c.jobState)
            engine->states[other->uidValue()] = *c.jobState;
        // Created after the countdown has begun, so the line searched for below comes from its
        // end.
        LogCapture log;

        if (c.byUser)
            countdownWindows->ended(PromptAnswer::secondButton);
        else
            for (int tick = 1; tick < 30; ++tick)
                ticks->tick();
        EXPECT_TRUE(desktop->power.empty());
        EXPECT_FALSE(countdownWindows->sheetOpen);
        EXPECT_EQ(ticks->runningCount(), 0);
        EXPECT_TRUE(log.contains("nothing done"));
        EXPECT_TRUE(completion->shutdownAfterCompletedAll()) << "the choice stays for the next countdown";
        // The job states are emptied with the task, so the next case starts with none.
        engine->states.clear();
        dropTask(other);
    }
}

TEST_F(CompletionActionsTest, EachFinishedDownloadIsNotifiedAndCountedOnlyWhileTheWindowIsAway)
{
    struct Case {
        const char* name;
        bool key;
        bool compact;
        int badge;
    };
    // Every case expects both notifications; only the badge depends on the window. It counts when
    // the main window is not in front and the compact view is off, giving 2 for the two downloads,
    // and stays at 0 otherwise.
    const std::vector<Case> cases = {
        {"in the background", false, false, 2},
        {"the main window in front", true, false, 0},
        {"the compact view", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.setMainWindowKey(c.key);
        view.setCompactView(c.compact);
        desktop->badge = 0;
        desktop->notifications.clear();
        completion->taskCompleteNotification("a<b>&c.zip");
        completion->taskCompleteNotification("second.iso");
        EXPECT_EQ(desktop->badge, c.badge);
        EXPECT_TRUE(desktop->notifications.empty()) << "notified a moment later";
        // Notifications are delivered through the event loop, so the test has to run it until both
        // are there.
        ASSERT_TRUE(runLoopUntil([&] { return desktop->notifications.size() == 2; }, 2s));
        // The name reaches the desktop with its markup characters unchanged; any escaping has to
        // happen behind that interface.
        EXPECT_EQ(desktop->notifications[0], std::make_pair(std::string("Task complete"), std::string("a<b>&c.zip")));
        EXPECT_EQ(desktop->notifications[1].second, "second.iso");
    }
    const int shown = countdownWindows->shown;
    // Activating the notification travels back through the service's mainWindowRequested signal,
    // which the fixture connects to the window.
    desktop->activateNotification();
    EXPECT_EQ(countdownWindows->shown, shown + 1);
}

TEST_F(CompletionActionsTest, ARefusedInhibitorIsAskedForAgainAtTheNextCheck)
{
    desktop->refuseSleepPrevention = true;
    // A downloading task, state 2, gives the check a reason to ask for the inhibitor at all.
    makeTask("a.bin", 2);
    completion->checkAssertion();
    // The counter includes refused requests, so it tells that an attempt was made; whether it
    // succeeded is asked separately.
    ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == 1; }, 2s));
    EXPECT_FALSE(completion->isAssertionHeld());
    desktop->refuseSleepPrevention = false;
    completion->checkAssertion();
    ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == 2; }, 2s));
    EXPECT_TRUE(completion->isAssertionHeld());
}

// Without a system bus every check is refused the same way: the log says so once, and again only when the
// reason changes or after sleep was held off in between.
TEST_F(CompletionActionsTest, ARepeatedRefusalIsLoggedOnceAndAgainWhenItChanges)
{
    LogCapture log;
    // Counts over everything captured since the test began, so the expected numbers below are
    // running totals: 1, then 2, then 3.
    const auto refusalLines = [&] {
        const std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("IOPMAssertionCreateWithName fail") != std::string::npos;
        });
    };
    // Takes the total number of requests expected so far and waits for it, so that checks do not
    // overlap. A failed assertion in here leaves only the lambda; the test itself goes on.
    const auto check = [&](int attempt) {
        completion->checkAssertion();
        ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == attempt; }, 2s));
    };
    desktop->refuseSleepPrevention = true;
    desktop->refusalReason = "Not connected to D-Bus server";
    makeTask("a.bin", 2);
    completion->checkAssertion();
    ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == 1; }, 2s));
    // With the first check above this makes four refusals for the same reason, and a single line
    // in the log.
    for (int attempt = 2; attempt <= 4; ++attempt)
        check(attempt);
    EXPECT_EQ(refusalLines(), 1);
    EXPECT_TRUE(log.contains("Not connected to D-Bus server"));

    desktop->refusalReason = "Access denied";
    check(5);
    // The second refusal with the new reason adds no line, so the total rises only from 1 to 2.
    check(6);
    EXPECT_EQ(refusalLines(), 2);
    EXPECT_TRUE(log.contains("Access denied"));

    desktop->refuseSleepPrevention = false;
    check(7);
    ASSERT_TRUE(completion->isAssertionHeld());
    // While the inhibitor is held a check makes no new request, so it is released here to let the
    // eighth attempt happen.
    completion->iompAssertionRelease();
    desktop->refuseSleepPrevention = true;
    // The reason is still "Access denied", as in the last line logged. The third line is therefore
    // due to the success in between and not to a changed reason.
    check(8);
    EXPECT_EQ(refusalLines(), 3) << "a refusal after a success is news again";
}

} // namespace
} // namespace AppTests
