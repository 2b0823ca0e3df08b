// The program Kavo on a private session bus: the browser agent's quit, from our own user, takes the normal
// quit path (the agent is told to exit, the status is 0); the same request from a peer the bus cannot map to
// a user is ignored.
#include "KavoProcess.h"
#include "ProgramFixture.h"

#include "support/BusConnections.h"
#include "support/PrivateBus.h"
#include "support/TestData.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

namespace AppTests {
namespace {

using namespace std::chrono_literals;

// Keeps the first argument of each Posted signal, in order of arrival. A signal without arguments
// adds an empty string, as value(0) then gives an invalid QVariant.
class PostedRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> names;
public Q_SLOTS:
    void record(const QDBusMessage& message) { names.push_back(message.arguments().value(0).toString().toStdString()); }
};

class AgentBusTest : public ProgramFixture {
protected:
    // The members are built before this body runs, so the private bus already has its address, and
    // the variable is set before a test body starts the program.
    AgentBusTest() { setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1); }

    // A true result from send means only that the message was queued, so callers wait for a log
    // line or an exit to learn that it was handled.
    static void post(QDBusConnection& bus, const char* name)
    {
        QDBusMessage posted = QDBusMessage::createSignal("/com/tarvex/Kavo3", "com.tarvex.Kavo3.Distributed", "Posted");
        posted << QString(name) << QVariantMap();
        ASSERT_TRUE(bus.send(posted));
    }

    // Declared before the connections, so it is destroyed after them.
    TestSupport::PrivateBus session{"session-bus"};
    TestSupport::BusConnections connections;
};

TEST_F(AgentBusTest, TheAgentsQuitIsHeardOnlyFromOurUserAndTakesTheNormalQuit)
{
    QDBusConnection agent = connections.open(session.address(), "agent");
    PostedRecorder recorder;
    // Subscribed before the program starts, so that no signal of its run is missed; the empty
    // service name accepts any sender.
    ASSERT_TRUE(agent.connect({}, "/com/tarvex/Kavo3", "com.tarvex.Kavo3.Distributed", "Posted", &recorder,
                              SLOT(record(QDBusMessage))));
    KavoProcess kavo;
    ASSERT_TRUE(runLoopUntil([&] { return logCount("launched with") > 0; }, 30s))
        << TestSupport::ReadFileBytes(logFile().string());

    QDBusConnection stranger = connections.open(session.anonymousAddress(), "stranger");
    post(stranger, "QuitKavoAgentNotification");
    // Waiting for the refusal in the log proves that the request arrived; without it, the check
    // below could pass merely because the signal was still on its way.
    ASSERT_TRUE(runLoopUntil([&] { return logCount("of another user") > 0; }, 10s))
        << TestSupport::ReadFileBytes(logFile().string());
    EXPECT_EQ(kavo.wait(500ms), std::nullopt) << "still running";

    post(agent, "QuitKavoAgentNotification");
    std::optional<int> status;
    // Each poll stores its result, so the status that ends the wait is the one compared below.
    EXPECT_TRUE(runLoopUntil([&] { return (status = kavo.wait(0ms)).has_value(); }, 30s));
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_EQ(logCount("quit requested by the browser agent"), 1u);
    // The exit can be seen before the recorder's slot has run, so the loop keeps turning. The name
    // is searched for because the list can hold other senders' posts too.
    EXPECT_TRUE(runLoopUntil(
        [&] {
            return std::find(recorder.names.begin(), recorder.names.end(), "ExitKavoAgentNotification") !=
                   recorder.names.end();
        },
        5s))
        << "the normal quit tells the agent to exit";
}

} // namespace
} // namespace AppTests

#include "AgentBusTest.moc"
