// The browser agent seen from Kavo: running means its bus name has an owner, and starting it (or handing it an
// argument) opens its URL through the desktop.
#include "App/Desktop/KavoAgentHelper.h"
#include "FakeDesktop.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

namespace AppTests {
namespace {

TEST(AgentHelperTest, TheAgentRunsWhileItsNameHasAnOwnerAndOnlyThatName)
{
    TestSupport::application();
    TestSupport::PrivateBus bus("agent-bus");
    EXPECT_FALSE(KavoAgentHelper::isAgentLaunched(bus.address()));
    {
        // Qt keeps these connections under their names for the whole process. The handles end with
        // this block, and the connections are then closed by name below.
        QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "other");
        QDBusConnection agent = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "agent");
        // Kavo itself and another program of ours do not count.
        ASSERT_TRUE(other.registerService("com.tarvex.Kavo3"));
        // This name extends the one above, so matching by prefix instead of by the exact agent
        // name would be caught here.
        ASSERT_TRUE(other.registerService("com.tarvex.Kavo3.KavoAgentHelper"));
        EXPECT_FALSE(KavoAgentHelper::isAgentLaunched(bus.address()));

        ASSERT_TRUE(agent.registerService(KavoAgentHelper::agentBusName));
        EXPECT_TRUE(KavoAgentHelper::isAgentLaunched(bus.address()));
        // Only the name is given up while the connection stays open, so the answer must follow the
        // name's owner and not the presence of a client.
        ASSERT_TRUE(agent.unregisterService(KavoAgentHelper::agentBusName));
        EXPECT_FALSE(KavoAgentHelper::isAgentLaunched(bus.address()));
    }
    QDBusConnection::disconnectFromBus("other");
    QDBusConnection::disconnectFromBus("agent");
    // A bus that cannot be reached counts as an agent that is not running.
    EXPECT_FALSE(KavoAgentHelper::isAgentLaunched("unix:path=/nonexistent/kavo-agent-bus"));
}

TEST(AgentHelperTest, StartingTheAgentOpensItsUrlWithTheArgumentEscaped)
{
    struct Case {
        std::optional<std::string> argument;
        std::string url;
    };
    // Without an argument the arg parameter is left out altogether. In the last case & becomes
    // %26, = becomes %3D and the space becomes %20, so the argument stays one value and cannot add
    // parameters to the query.
    const std::vector<Case> cases = {
        {std::nullopt, "kvag://?kavo=com.tarvex.Kavo3"},
        {"DisableKavoPluginNotification", "kvag://?kavo=com.tarvex.Kavo3&arg=DisableKavoPluginNotification"},
        {"a&b=c d", "kvag://?kavo=com.tarvex.Kavo3&arg=a%26b%3Dc%20d"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.argument.value_or("no argument"));
        FakeDesktop desktop;
        KavoAgentHelper::runAgentWithArgument(desktop, test.argument);
        // The desktop is new for each case, so comparing the whole list also checks that exactly
        // one URL was opened.
        EXPECT_EQ(desktop.opened, std::vector<std::string>{test.url});
    }
}

} // namespace
} // namespace AppTests
