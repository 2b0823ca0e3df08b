// One helper per session, on a bus the test starts: the first owns the helper's name, a second exits 0, Quit
// from another user is refused and from our own ends it; with no bus the helper says so and fails.
#include "Platform/HelperBus.h"
#include "ScheduleHelper/HelperService.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The length is passed along with the data, so the conversion does not depend on a terminating
// zero.
const QString helperName =
    QString::fromUtf8(Platform::HelperBus::serviceName.data(), qsizetype(Platform::HelperBus::serviceName.size()));

QDBusMessage quitCall()
{
    return QDBusMessage::createMethodCall(helperName, Platform::HelperBus::objectPath,
                                          Platform::HelperBus::interfaceName, "Quit");
}

// Gives each test a scratch home and a bus of its own, and an environment that points a started
// helper at both. Tests may change the environment until they call start(), which hands it to the
// process.
class HelperBusTest : public ::testing::Test {
protected:
    HelperBusTest()
    {
        TestSupport::application();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.pathOf(".config")));
        environment.insert("HOME", QString::fromStdString(home.path()));
    }
    // Qt keeps connections by name for the whole process. Left in place, this one would be handed
    // to the next test's connectToBus, still tied to the bus of the test before.
    ~HelperBusTest() override { QDBusConnection::disconnectFromBus("helper-test"); }

    bool nameOwned() { return connection.interface()->isServiceRegistered(helperName).value(); }

    // The assertion returns from this method alone; the calling test goes on, with the failure
    // recorded.
    void start(QProcess& helper)
    {
        helper.setProcessEnvironment(environment);
        helper.start(KAVO_SCHEDULE_HELPER, {});
        ASSERT_TRUE(helper.waitForStarted(10000));
    }

    TestSupport::TempDir home{"helper-bus"};
    TestSupport::PrivateBus bus{"helper-bus"};
    // Members are initialized in the order they are declared, so the bus must stand above the
    // connection that reads its address.
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "helper-test");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(HelperBusTest, OneHelperPerSessionEndsByItsOwnUsersQuit)
{
    QProcess first;
    start(first);
    // The second helper is started after the name is taken; started together, either of the two
    // could become the owner.
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return nameOwned(); }, 20s));

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // A blocking call works here because the helper answers from its own process. The reply has to
    // arrive before the helper ends, so Quit is answered first and the exit follows.
    const QDBusMessage reply = connection.call(quitCall(), QDBus::Block, 10000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    // The exit and the bus's release of the name are seen separately, hence another wait.
    EXPECT_TRUE(TestSupport::runLoopUntil([&] { return !nameOwned(); }, 20s));
}

TEST_F(HelperBusTest, QuitFromAnotherUserIsRefused)
{
    int quits = 0;
    // The service is told to expect a user id one above ours, which makes a call from this very
    // process count as another user's; no second account is needed.
    HelperService service(
        connection, [&] { ++quits; }, ::getuid() + 1);
    std::string why;
    ASSERT_EQ(service.claim(&why), HelperService::Claim::Owned) << why;

    // Answered on the main thread, so the call runs while the loop turns.
    QDBusConnection caller = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "helper-caller");
    // The service lives in this thread, so a blocking call would keep it from answering until the
    // time ran out.
    const QDBusPendingCall pending = caller.asyncCall(quitCall(), 10000);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return pending.isFinished(); }, 20s));
    EXPECT_TRUE(pending.isError());
    EXPECT_EQ(pending.error().type(), QDBusError::AccessDenied);
    // The error alone would not show that the quit callback was left uncalled.
    EXPECT_EQ(quits, 0);
    QDBusConnection::disconnectFromBus("helper-caller");
}

TEST_F(HelperBusTest, TheHelperEndsWithItsSession)
{
    // A second bus, held by pointer so that it can be ended in the middle of the test while the
    // fixture's own bus stays up.
    auto session = std::make_unique<TestSupport::PrivateBus>("helper-session");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(session->address()));
    QProcess helper;
    start(helper);
    QDBusConnection watcher = QDBusConnection::connectToBus(QString::fromStdString(session->address()), "watcher");
    // The helper must be on the bus before the bus goes; otherwise the test would show a failed
    // start and not the end of a session.
    ASSERT_TRUE(
        TestSupport::runLoopUntil([&] { return watcher.interface()->isServiceRegistered(helperName).value(); }, 20s));
    QDBusConnection::disconnectFromBus("watcher");

    // Destroying the bus stands for the end of the session. The helper gets no Quit and must still
    // end normally with 0.
    session.reset();
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST_F(HelperBusTest, WithoutASessionBusTheHelperFails)
{
    QProcess helper;
    // The address is well formed, but nothing in the scratch home creates that socket, so
    // connecting fails.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + home.pathOf("no-bus")));
    start(helper);
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_NE(helper.exitCode(), 0);
    EXPECT_TRUE(helper.readAllStandardError().contains("no session bus"));
}

} // namespace
