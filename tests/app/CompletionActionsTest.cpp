// When all downloads are done: the countdown and the action it ends in, the notice of each finished
// download, and sleep prevention while tasks download.
#include "EventsFixture.h"
#include "LogCapture.h"

#include "App/Completion/CompletionActions.h"
#include "App/Seams/WindowSide.h"
#include "LogCapture.h"
#include "Model/Settings/KavoSettingsSingleton.h"

#include <regex>

namespace AppTests {
namespace {

using namespace std::chrono_literals;
namespace Names = EventsHandling;

// Windows that record the countdown alert and answer it when the test says.
class CountdownWindows : public WindowSide {
public:
    struct Sheet : AlertSheet {
        explicit Sheet(CountdownWindows& windows) : windows(windows) {}
        ~Sheet() override { windows.sheetOpen = false; }
        void setMessageText(const std::string& text) override { windows.messages.push_back(text); }
        CountdownWindows& windows;
    };

    std::unique_ptr<AlertSheet> beginSheet(const PromptRequest& request, std::function<void(int)> ended) override
    {
        requests.push_back(request);
        messages.push_back(request.messageKey);
        this->ended = std::move(ended);
        sheetOpen = true;
        return std::make_unique<Sheet>(*this);
    }
    void showMainWindow() override { ++shown; }
    bool isMainWindowKey() const override { return key; }
    bool isCompactView() const override { return compact; }

    // The seconds each message showed, in order.
    std::vector<int> counts() const
    {
        std::vector<int> numbers;
        const std::regex number("in ([0-9]+) seconds");
        for (const std::string& message : messages) {
            std::smatch match;
            numbers.push_back(std::regex_search(message, match, number) ? std::stoi(match[1]) : -1);
        }
        return numbers;
    }

    std::vector<PromptRequest> requests;
    std::vector<std::string> messages;
    std::function<void(int)> ended;
    bool sheetOpen = false;
    int shown = 0;
    bool key = false;
    bool compact = false;
};

class CompletionActionsTest : public EventsFixture {
protected:
    CompletionActionsTest() { windows = countdownWindows; }

    static void chooseAction(bool enabled, int action)
    {
        KavoSettingsSingleton::setSettingObject(enabled, "AllTasksCompleteActionEnabled");
        KavoSettingsSingleton::setSettingObject(action, "AllTasksCompleteAction");
    }

    // A task the controller's task list knows, as intake leaves it.
    RVUrl::Ptr listedTask(const std::string& name, int state)
    {
        const RVUrl::Ptr task = makeTask(name, state);
        app->tasker()->setAllowCaching(false);
        return task;
    }

    // A downloading task whose job then completes.
    void downloadAndComplete(const std::string& name)
    {
        const RVUrl::Ptr task = listedTask(name, 2);
        task->setFileSizeValue(4);
        writePartial(*task, "data");
        send(event(Names::JobCompletedNotification, task->uidValue(),
                   {{"seconds", int64_t(1)}, {"filesize", int64_t(4)}, {"actuallyloaded", int64_t(4)}}));
    }

    bool acted(int action) const
    {
        switch (action) {
        case 0:
            return desktop->power == std::vector<std::string>{"shutdown"};
        case 1:
            return desktop->power == std::vector<std::string>{"sleep"};
        default:
            return app->isTerminateApp();
        }
    }

    std::shared_ptr<CountdownWindows> countdownWindows = std::make_shared<CountdownWindows>();
};

std::vector<int> thirtyToOne()
{
    std::vector<int> counts;
    for (int second = 30; second >= 1; --second)
        counts.push_back(second);
    return counts;
}

TEST_F(CompletionActionsTest, TheCountdownShowsThirtyToOneAndActsAtItsLastCount)
{
    struct Case {
        int action;
        const char* firstMessage;
    };
    const std::vector<Case> cases = {
        {0, "All downloads are complete. The computer will shut down in 30 seconds."},
        {1, "All downloads are complete. The computer will sleep in 30 seconds."},
        {2, "All downloads are complete. Kavo will quit in 30 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        chooseAction(true, c.action);
        // The last download held the machine awake; the countdown's end comes before the 0.5 s check.
        const RVUrl::Ptr first = listedTask("held.bin", 5);
        send(event(Names::StartParentThreadNotification, first->uidValue()));
        ASSERT_TRUE(runLoopUntil([&] { return desktop->held; }, 2s));
        first->setStateValue(9);

        downloadAndComplete("last.bin");
        countdownWindows->shown = 0;
        ASSERT_EQ(ticks->runningCount(), 1);
        EXPECT_EQ(ticks->lastInterval(), 1000ms);
        EXPECT_TRUE(countdownWindows->messages.empty()) << "the alert comes with the first tick";

        for (int tick = 1; tick < 30; ++tick)
            ticks->tick();
        EXPECT_FALSE(acted(c.action)) << "not before the 30th second";
        EXPECT_TRUE(desktop->power.empty());
        ticks->tick();

        EXPECT_TRUE(acted(c.action));
        ASSERT_FALSE(countdownWindows->messages.empty());
        EXPECT_EQ(countdownWindows->messages.front(), c.firstMessage);
        EXPECT_EQ(countdownWindows->counts(), thirtyToOne());
        EXPECT_EQ(countdownWindows->requests.at(0).buttonKeys, (std::vector<std::string>{"CancelButton", "OKButton"}));
        EXPECT_EQ(countdownWindows->shown, 1) << "the main window comes forward with the alert";
        EXPECT_FALSE(countdownWindows->sheetOpen);
        EXPECT_EQ(ticks->runningCount(), 0);
        if (c.action == 2)
            return; // quitting ended the controller's work
        dropTask(first);
        desktop->power.clear();
        countdownWindows->messages.clear();
    }
}

TEST_F(CompletionActionsTest, TheUsersButtonActsAtOnceOrCancelsAndKeepsTheChoice)
{
    chooseAction(true, 1);
    downloadAndComplete("a.bin");
    ticks->tick();
    ASSERT_TRUE(countdownWindows->ended);
    countdownWindows->ended(PromptAnswer::firstButton);
    EXPECT_TRUE(desktop->power.empty());
    EXPECT_EQ(ticks->runningCount(), 0);
    EXPECT_FALSE(countdownWindows->sheetOpen);
    EXPECT_TRUE(app->completion().sleepAfterCompletedAll()) << "Cancel keeps the action for the next countdown";

    app->completion().completedAll();
    ticks->tick();
    ticks->tick();
    ASSERT_TRUE(countdownWindows->sheetOpen);
    countdownWindows->ended(PromptAnswer::secondButton);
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
        chooseAction(c.enabled, 0);
        const RVUrl::Ptr other = c.otherState ? listedTask("other.bin", *c.otherState) : nullptr;
        if (c.otherJobState)
            engine->states[other->uidValue()] = *c.otherJobState;
        downloadAndComplete("done.bin");
        EXPECT_EQ(ticks->runningCount(), c.counts ? 1 : 0);
        app->completion().alertDidEnd(PromptAnswer::firstButton);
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
        chooseAction(true, 0);
        const RVUrl::Ptr other = listedTask("other.bin", 6);
        downloadAndComplete("done.bin");
        ticks->tick();
        ASSERT_TRUE(countdownWindows->sheetOpen);
        other->setStateValue(c.state);
        if (c.jobState)
            engine->states[other->uidValue()] = *c.jobState;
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
        EXPECT_TRUE(app->completion().shutdownAfterCompletedAll()) << "the choice stays for the next countdown";
        engine->states.clear();
        dropTask(other);
        app->tasker()->setAllowCaching(false);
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
    const std::vector<Case> cases = {
        {"in the background", false, false, 2},
        {"the main window in front", true, false, 0},
        {"the compact view", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        countdownWindows->key = c.key;
        countdownWindows->compact = c.compact;
        desktop->badge = 0;
        desktop->notifications.clear();
        app->completion().taskCompleteNotification("a<b>&c.zip");
        app->completion().taskCompleteNotification("second.iso");
        EXPECT_EQ(desktop->badge, c.badge);
        EXPECT_TRUE(desktop->notifications.empty()) << "notified a moment later";
        ASSERT_TRUE(runLoopUntil([&] { return desktop->notifications.size() == 2; }, 2s));
        EXPECT_EQ(desktop->notifications[0], std::make_pair(std::string("Task complete"), std::string("a<b>&c.zip")));
        EXPECT_EQ(desktop->notifications[1].second, "second.iso");
    }
    const int shown = countdownWindows->shown;
    desktop->activateNotification();
    EXPECT_EQ(countdownWindows->shown, shown + 1);
}

TEST_F(CompletionActionsTest, SleepIsPreventedOnceWhileATaskDownloadsAndAllowedAfterwards)
{
    const RVUrl::Ptr first = listedTask("first.bin", 5);
    const RVUrl::Ptr second = listedTask("second.bin", 5);
    send(event(Names::StartParentThreadNotification, first->uidValue()));
    EXPECT_EQ(desktop->acquired, 0) << "checked 0.5 s after the last event";
    ASSERT_TRUE(runLoopUntil([&] { return desktop->held; }, 2s));
    send(event(Names::StartParentThreadNotification, second->uidValue()));
    send(event(Names::JobStoppedNotification, first->uidValue()));
    TestSupport::runLoopFor(700ms);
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
    EXPECT_EQ(desktop->acquired, 2);
}

TEST_F(CompletionActionsTest, ARefusedInhibitorIsAskedForAgainAtTheNextCheck)
{
    desktop->refuseSleepPrevention = true;
    const RVUrl::Ptr task = listedTask("a.bin", 5);
    send(event(Names::StartParentThreadNotification, task->uidValue()));
    ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == 1; }, 2s));
    EXPECT_FALSE(app->completion().isAssertionHeld());
    desktop->refuseSleepPrevention = false;
    app->completion().checkAssertion();
    ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == 2; }, 2s));
    EXPECT_TRUE(app->completion().isAssertionHeld());
}

// Without a system bus every check is refused the same way: the log says so once, and again only when the
// reason changes or after sleep was held off in between.
TEST_F(CompletionActionsTest, ARepeatedRefusalIsLoggedOnceAndAgainWhenItChanges)
{
    LogCapture log;
    const auto refusalLines = [&] {
        const std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("IOPMAssertionCreateWithName fail") != std::string::npos;
        });
    };
    const auto check = [&](int attempt) {
        app->completion().checkAssertion();
        ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == attempt; }, 2s));
    };
    desktop->refuseSleepPrevention = true;
    desktop->refusalReason = "Not connected to D-Bus server";
    const RVUrl::Ptr task = listedTask("a.bin", 5);
    send(event(Names::StartParentThreadNotification, task->uidValue()));
    ASSERT_TRUE(runLoopUntil([&] { return desktop->acquired == 1; }, 2s));
    for (int attempt = 2; attempt <= 4; ++attempt)
        check(attempt);
    EXPECT_EQ(refusalLines(), 1);
    EXPECT_TRUE(log.contains("Not connected to D-Bus server"));

    desktop->refusalReason = "Access denied";
    check(5);
    check(6);
    EXPECT_EQ(refusalLines(), 2);
    EXPECT_TRUE(log.contains("Access denied"));

    desktop->refuseSleepPrevention = false;
    check(7);
    ASSERT_TRUE(app->completion().isAssertionHeld());
    app->completion().iompAssertionRelease();
    desktop->refuseSleepPrevention = true;
    check(8);
    EXPECT_EQ(refusalLines(), 3) << "a refusal after a success is news again";
}

} // namespace
} // namespace AppTests
