// The desktop services on real private buses: companion notifications with the sender's user checked,
// user notifications against a fake server, the launcher count, and logind's inhibitor and power calls
// against a fake logind on a private system bus.
#include "BusPeers.h"
#include "Platform/Desktop/DesktopNotifications.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/Desktop/LauncherBadge.h"
#include "Platform/Desktop/Logind.h"
#include "Platform/Desktop/SleepInhibitor.h"
#include "support/BusConnections.h"
#include "support/DefaultBuses.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMetaType>

namespace PlatformTests {
namespace {

using namespace std::chrono_literals;
using TestSupport::runLoopUntil;

// Records the signals it is connected to.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so the tests can match them by index.
    std::vector<QDBusMessage> messages;
public Q_SLOTS:
    // A slot that takes a QDBusMessage gets the whole message, signature included. The tests name
    // it in SLOT() as text, so a rename here has to be made there too.
    void record(const QDBusMessage& message) { messages.push_back(message); }
};

// Sends what a companion would: a name and an empty map. A true result from send() means the
// message was queued, not that anyone received it, so callers run the loop afterwards.
void postAs(QDBusConnection& bus, const QString& name)
{
    QDBusMessage posted = QDBusMessage::createSignal("/com/tarvex/Kavo3", "com.tarvex.Kavo3.Distributed", "Posted");
    posted << name << QVariantMap();
    ASSERT_TRUE(bus.send(posted));
}

// The connections are declared after the bus and so go away before it.
class DesktopBusTest : public ::testing::Test {
protected:
    DesktopBusTest() { TestSupport::application(); }

    QDBusConnection connect(const std::string& address, const char* name) { return connections.open(address, name); }

    TestSupport::PrivateBus session{"session-bus"};
    TestSupport::BusConnections connections;
};

TEST_F(DesktopBusTest, CompanionNotificationsAreHeardOnlyFromOurOwnUser)
{
    Platform::DistributedCenter center(connect(session.address(), "kavo"));
    std::vector<std::string> heard;
    ASSERT_TRUE(center.observe([&](const std::string& name) { heard.push_back(name); }));

    // A TCP peer authenticates anonymously: the bus cannot tell its user.
    QDBusConnection stranger = connect(session.anonymousAddress(), "stranger");
    // Path, interface and member are the same as in the agent's signal below; only the sender and
    // the name it posts differ.
    postAs(stranger, "QuitKavoAgentNotification");
    // There is no event to wait for when nothing should happen, so the loop runs for the whole
    // time.
    TestSupport::runLoopFor(300ms);
    EXPECT_TRUE(heard.empty());

    QDBusConnection agent = connect(session.address(), "agent");
    postAs(agent, "InstalledKavoAgentNotification");
    ASSERT_TRUE(runLoopUntil([&] { return !heard.empty(); }, 3s));
    // Comparing the whole list also shows that the stranger's name did not arrive late.
    EXPECT_EQ(heard, std::vector<std::string>{"InstalledKavoAgentNotification"});

    // What we post reaches the agent as the same signal.
    SignalRecorder recorder;
    ASSERT_TRUE(agent.connect({}, "/com/tarvex/Kavo3", "com.tarvex.Kavo3.Distributed", "Posted", &recorder,
                              SLOT(record(QDBusMessage))));
    ASSERT_TRUE(center.post("ExitKavoAgentNotification"));
    ASSERT_TRUE(runLoopUntil([&] { return !recorder.messages.empty(); }, 3s));
    EXPECT_EQ(recorder.messages[0].arguments().at(0).toString(), "ExitKavoAgentNotification");
    // The map is part of the signature even when it is empty.
    EXPECT_EQ(recorder.messages[0].signature(), "sa{sv}");
}

TEST_F(DesktopBusTest, NotificationsCarryTheNameSafelyAndTheirClickComesBack)
{
    struct Case {
        const char* name;
        QStringList capabilities;
        QString body;
        bool slow;
    };
    // A slow server's answer comes after the call has returned: the main thread never waits for it, and the
    // click is still known as ours.
    const std::vector<Case> cases = {
        {"a server that reads markup", {"body", "body-markup", "actions"}, "a&amp;b &lt;i&gt;c&lt;/i&gt;.zip", false},
        {"a plain-text server", {"body", "actions"}, "a&b <i>c</i>.zip", false},
        {"a slow server", {"body", "actions"}, "a&b <i>c</i>.zip", true},
    };
    // Qt keeps its connections by name, so each case opens its own: kavo1, kavo2, kavo3.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNotificationServer server(session.address(), c.capabilities, c.slow);
        Platform::DesktopNotifications notifications(
            connect(session.address(), ("kavo" + std::to_string(++round)).c_str()), "Kavo", "com.tarvex.Kavo3");
        int clicks = 0;
        notifications.setActivated([&] { ++clicks; });
        std::vector<std::pair<bool, std::string>> answers;
        notifications.setAnswered([&](bool shown, const std::string& why) { answers.emplace_back(shown, why); });

        notifications.notify("Task complete", "a&b <i>c</i>.zip");
        if (c.slow) {
            // notify() has already returned while the server still holds its answer, so an empty
            // list here proves that the call did not wait.
            ASSERT_TRUE(runLoopUntil([&] { return server.holding(); }, 3s));
            EXPECT_TRUE(answers.empty());
            server.release();
        }
        ASSERT_TRUE(runLoopUntil([&] { return !answers.empty(); }, 3s));
        EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
        const auto calls = server.calls();
        // The capabilities have to be asked first because they decide how the body is written:
        // with "body-markup" the & and < are escaped, without it they are sent as they are.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].method, "GetCapabilities");
        const QList<QVariant>& notify = calls[1].arguments;
        // Of the eight arguments, indexes 3 to 6 are the summary, the body, the actions and the
        // hints.
        ASSERT_EQ(notify.size(), 8);
        EXPECT_EQ(notify[3].toString(), "Task complete");
        EXPECT_EQ(notify[4].toString(), c.body);
        // Actions come in pairs of key and label: "default" is the key that comes back on a click,
        // "Show" its label.
        EXPECT_EQ(notify[5].toStringList(), (QStringList{"default", "Show"}));
        // A nested map arrives still packed as a QDBusArgument, so it takes qdbus_cast to unpack
        // it.
        const QVariantMap hints = qdbus_cast<QVariantMap>(notify[6]);
        EXPECT_EQ(hints.value("desktop-entry").toString(), "com.tarvex.Kavo3");

        const uint id = FakeNotificationServer::firstId;
        // The two signals to be ignored go first. Signals from one sender keep their order, so
        // once the real click has been counted the others have been handled as well, and the count
        // must be exactly 1. The extra 100 ms would show a click counted twice.
        server.invoke(id + 100, "default"); // another program's notification
        server.invoke(id, "other-action");
        server.invoke(id, "default");
        ASSERT_TRUE(runLoopUntil([&] { return clicks > 0; }, 3s));
        TestSupport::runLoopFor(100ms);
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(DesktopBusTest, NotificationsWithoutAServerAreReportedEachAndAskTheCapabilitiesAgain)
{
    Platform::DesktopNotifications notifications(connect(session.address(), "kavo"), "Kavo", "com.tarvex.Kavo3");
    std::vector<bool> answers;
    // The reason is empty exactly when the notification was shown.
    notifications.setAnswered([&](bool shown, const std::string& why) {
        answers.push_back(shown);
        EXPECT_EQ(why.empty(), shown);
    });
    notifications.notify("Task complete", "one");
    notifications.notify("Task complete", "two");
    // Two failed notifications give two answers; they are not merged into one.
    ASSERT_TRUE(runLoopUntil([&] { return answers.size() == 2; }, 3s));
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));

    // A server that comes later is asked what it reads before the next one.
    FakeNotificationServer server(session.address(), {"body", "actions"});
    notifications.notify("Task complete", "a&b");
    ASSERT_TRUE(runLoopUntil([&] { return answers.size() == 3; }, 3s));
    EXPECT_TRUE(answers.back());
    const auto calls = server.calls();
    // This server has seen just the third notification, yet it gets both calls: the earlier
    // failures were not kept as an answer about capabilities. It does not list "body-markup", so
    // the & arrives unescaped.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "GetCapabilities");
    EXPECT_EQ(calls[1].arguments.at(4).toString(), "a&b");
}

TEST_F(DesktopBusTest, TheLauncherCountIsAnnouncedOnTheBus)
{
    QDBusConnection dock = connect(session.address(), "dock");
    SignalRecorder recorder;
    // The empty service and path match any sender and any object, so the test depends on the
    // interface and member alone.
    ASSERT_TRUE(
        dock.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", &recorder, SLOT(record(QDBusMessage))));
    Platform::LauncherBadge badge(connect(session.address(), "kavo"), "com.tarvex.Kavo3.desktop");
    badge.increment();
    badge.increment();
    badge.clear();
    // Each change sends a signal of its own; three quick changes are not folded into the last one.
    ASSERT_TRUE(runLoopUntil([&] { return recorder.messages.size() == 3; }, 3s));
    // Two increments count 1 and 2 with the badge visible; clearing sends 0 and hides it.
    const std::vector<std::pair<qint64, bool>> expected = {{1, true}, {2, true}, {0, false}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QList<QVariant> arguments = recorder.messages[i].arguments();
        EXPECT_EQ(arguments.at(0).toString(), "application://com.tarvex.Kavo3.desktop");
        const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(1));
        EXPECT_EQ(properties.value("count").toLongLong(), expected[i].first);
        // toLongLong() would also convert a smaller integer, so the type that was sent is checked
        // separately.
        EXPECT_EQ(properties.value("count").metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(properties.value("count-visible").toBool(), expected[i].second);
    }
}

// logind on the tests' own system bus, which is the process's (DefaultBuses stops a test that would reach the
// machine's).
class LogindTest : public DesktopBusTest {
protected:
    static QDBusConnection systemBus()
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        // An ASSERT cannot be used in a function that returns a value, so a missing bus is
        // recorded as a failure and the test goes on.
        EXPECT_TRUE(bus.isConnected()) << "the private system bus";
        return bus;
    }

    // Taken while the fixture is built, before a test body calls systemBus(), because Qt opens
    // that connection on first use and then keeps it.
    const TestSupport::DefaultBuses& buses = TestSupport::DefaultBuses::shared();
};

TEST_F(LogindTest, TheInhibitorIsHeldAsItsDescriptorAndReleasedByClosingIt)
{
    FakeLogind logind(buses.systemAddress());
    Platform::SleepInhibitor inhibitor(systemBus());
    std::string error;
    ASSERT_TRUE(inhibitor.acquire("Kavo", "Downloading", &error)) << error;
    // The second call succeeds without asking logind again, which the single recorded call below
    // confirms.
    ASSERT_TRUE(inhibitor.acquire("Kavo", "Downloading")) << "a held inhibitor is kept";
    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "Inhibit");
    // In order: what is inhibited, who asks, why, and the mode.
    EXPECT_EQ(calls[0].arguments,
              (QList<QVariant>{QString("sleep:idle"), QString("Kavo"), QString("Downloading"), QString("block")}));
    ASSERT_GE(logind.readEnd, 0);
    // The lock lasts as long as its descriptor stays open. This waits the full 200 ms in vain,
    // while the same check after release() has to succeed within 2 s.
    EXPECT_FALSE(logind.released(200ms)) << "held";

    EXPECT_TRUE(inhibitor.release());
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_TRUE(logind.released(2000ms)) << "released";
}

TEST_F(LogindTest, ARefusalIsReportedAndNothingIsHeld)
{
    // No logind on this bus at all.
    Platform::SleepInhibitor inhibitor(systemBus());
    std::string error;
    // With no owner for the service name the call itself fails, and the caller gets the reason as
    // text.
    EXPECT_FALSE(inhibitor.acquire("Kavo", "Downloading", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(inhibitor.isHeld());
}

TEST_F(LogindTest, PowerOffAndSuspendAskInteractively)
{
    FakeLogind logind(buses.systemAddress());
    ASSERT_TRUE(Platform::Logind::powerOff(systemBus()));
    ASSERT_TRUE(Platform::Logind::suspend(systemBus()));
    // Both requests have returned before the fake is known to have recorded them, so the loop runs
    // until it has seen two. They are expected in the order they were sent.
    ASSERT_TRUE(runLoopUntil([&] { return logind.calls().size() == 2; }, 3s));
    const auto calls = logind.calls();
    EXPECT_EQ(calls[0].method, "PowerOff");
    // The single argument is the interactive flag: logind may then ask the person for
    // authorization instead of refusing outright.
    EXPECT_EQ(calls[0].arguments, QList<QVariant>{true});
    EXPECT_EQ(calls[1].method, "Suspend");
    EXPECT_EQ(calls[1].arguments, QList<QVariant>{true});
}

} // namespace
} // namespace PlatformTests

#include "DesktopBusTest.moc"
