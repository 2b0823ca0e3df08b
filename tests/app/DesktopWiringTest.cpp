// The session on the program's own desktop (BusDesktop) with private buses: logind and the notification
// server are fakes of the test. A finished download is notified and its click brings the main window; the
// inhibitor is held while a task downloads; the countdown's sleep lets our own inhibitor go first.
#include "App/Completion/CompletionActions.h"
#include "App/Desktop/BusDesktop.h"
#include "EventsFixture.h"
#include "LogCapture.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "platform/BusPeers.h"
#include "support/DefaultBuses.h"

namespace AppTests {
namespace {

using namespace std::chrono_literals;
namespace Names = EventsHandling;

class ShownWindows : public CommandedWindows {
public:
    void showMainWindow() override { ++shown; }
    int shown = 0;
};

class DesktopWiringTest : public SessionEventsFixture {
protected:
    void SetUp() override
    {
        desktop = std::make_shared<BusDesktop>();
        SessionEventsFixture::SetUp();
        // As the program connects its windows.
        QObject::connect(&completion(), &CompletionActions::mainWindowRequested, &completion(),
                         [this] { shownWindows->showMainWindow(); });
    }

    const TestSupport::DefaultBuses& buses = TestSupport::DefaultBuses::shared();
    PlatformTests::FakeNotificationServer server{buses.sessionAddress(), {"body", "body-markup", "actions"}};
    PlatformTests::FakeLogind logind{buses.systemAddress()};
    std::shared_ptr<ShownWindows> shownWindows = std::make_shared<ShownWindows>();
};

TEST_F(DesktopWiringTest, AFinishedDownloadIsNotifiedAndTheCountdownsSleepComesAfterOurInhibitorWent)
{
    KavoSettingsSingleton::setSettingObject(true, "AllTasksCompleteActionEnabled");
    KavoSettingsSingleton::setSettingObject(1, "AllTasksCompleteAction");
    const RVUrl::Ptr task = makeTask("a&b.zip", 5);
    tasker().setAllowCaching(false);
    send(event(Names::StartParentThreadNotification, task->uidValue()));
    ASSERT_TRUE(runLoopUntil([&] { return completion().isAssertionHeld(); }, 3s));
    ASSERT_EQ(logind.calls().size(), 1u);
    EXPECT_EQ(logind.calls()[0].method, "Inhibit");

    task->setFileSizeValue(4);
    writePartial(*task, "data");
    send(event(Names::JobCompletedNotification, task->uidValue(),
               {{"seconds", int64_t(1)}, {"filesize", int64_t(4)}, {"actuallyloaded", int64_t(4)}}));
    ASSERT_TRUE(runLoopUntil([&] { return server.calls().size() == 2; }, 3s));
    EXPECT_EQ(server.calls()[1].arguments.at(4).toString(), "a&amp;b.zip");
    const int shown = shownWindows->shown;
    server.invoke(7, "default");
    EXPECT_TRUE(runLoopUntil([&] { return shownWindows->shown == shown + 1; }, 3s));

    // The whole countdown at once, before the 0.5 s check would have let the inhibitor go by itself.
    for (int tick = 0; tick < 30; ++tick)
        ticks->tick();
    ASSERT_TRUE(runLoopUntil([&] { return logind.calls().size() == 2; }, 3s));
    EXPECT_EQ(logind.calls()[1].method, "Suspend");
    EXPECT_EQ(logind.calls()[1].arguments, QList<QVariant>{true});
    EXPECT_EQ(logind.heldAtSuspend, std::optional<bool>(false));
}

// The program's desktop, counting the notifications it was asked for and the server's answers, which come in a
// later pass.
class CountingBusDesktop : public BusDesktop {
public:
    void deliverNotification(const std::string& title, const std::string& text) override
    {
        BusDesktop::deliverNotification(title, text);
        ++delivered;
    }
    int delivered = 0;
    int answered = 0;

protected:
    void notificationAnswered(bool shown, const std::string& why) override
    {
        BusDesktop::notificationAnswered(shown, why);
        ++answered;
    }
};

class WithoutNotificationServerTest : public SessionEventsFixture {
protected:
    void SetUp() override
    {
        desktop = counting;
        SessionEventsFixture::SetUp();
    }

    void complete(const std::string& name)
    {
        const RVUrl::Ptr task = makeTask(name, 5);
        task->setFileSizeValue(4);
        writePartial(*task, "data");
        send(event(Names::JobCompletedNotification, task->uidValue(),
                   {{"seconds", int64_t(1)}, {"filesize", int64_t(4)}, {"actuallyloaded", int64_t(4)}}));
    }

    const TestSupport::DefaultBuses& buses = TestSupport::DefaultBuses::shared();
    std::shared_ptr<CountingBusDesktop> counting = std::make_shared<CountingBusDesktop>();
};

TEST_F(WithoutNotificationServerTest, EveryMissedNotificationIsOneWarningLineInAll)
{
    LogCapture log;
    complete("a.zip");
    complete("b.zip");
    ASSERT_TRUE(runLoopUntil([&] { return counting->delivered == 2 && counting->answered == 2; }, 10s));
    int said = 0;
    for (const std::string& line : log.lines())
        said += line.find("notification not shown") != std::string::npos;
    EXPECT_EQ(said, 1);
    EXPECT_TRUE(log.criticalLines().empty());
    EXPECT_TRUE(log.contains("warning: notification not shown"));
}

} // namespace
} // namespace AppTests
