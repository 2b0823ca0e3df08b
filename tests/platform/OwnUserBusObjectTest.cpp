// The bus object on a private bus, called as another program calls it: each call is made ready on the object's bus
// thread, then taken on the owner's thread a bounded slice at a time, in order, with the loop's other events
// between; a call whose order does not count goes ahead of a burst waiting; a stranger is refused before anything
// of its call is made, and so is a caller that left before the bus could say whose it was, each logged once as
// what it was; the object goes cleanly amid a flood from a caller that hung up.
#include "Platform/OwnUserBusObject.h"

#include "app/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtCore/QMetaObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runLoopUntil;

constexpr const char* kInterface = "com.example.Queue";
constexpr const char* kPath = "/queue";

// What was made of a call on the bus thread: its member and the thread it was made on.
using Made = std::pair<QString, std::thread::id>;

// Records each call it answers, by its member name, in the order answered, with what was made of it and the thread
// it was answered on; only the adds keep their order. `madeCount` counts the calls made ready; a call named "Hold"
// holds the bus thread until `released`. Both outlive the object, as what the bus thread touches must.
class RecordingObject : public Platform::OwnUserBusObject {
public:
    RecordingObject(std::atomic<size_t>& madeCount, std::atomic<bool>& released, uid_t ownUser)
        : OwnUserBusObject({{kInterface},
                            {},
                            "not yours",
                            [&madeCount, &released](const QDBusMessage& message) -> std::any {
                                ++madeCount;
                                while (message.member() == "Hold" && !released)
                                    std::this_thread::sleep_for(1ms);
                                return Made(message.member(), std::this_thread::get_id());
                            },
                            [](const QDBusMessage& message) { return message.member().startsWith("Add"); }},
                           ownUser)
    {
    }

    std::vector<QString> answered;
    std::vector<Made> made;
    std::vector<std::thread::id> answeredOn;

private:
    void answer(const QDBusMessage& message, QDBusConnection connection, std::any prepared) override
    {
        answered.push_back(message.member());
        made.push_back(std::any_cast<Made>(prepared));
        answeredOn.push_back(std::this_thread::get_id());
        connection.send(message.createReply());
    }
};

class OwnUserBusObjectTest : public ::testing::Test {
protected:
    OwnUserBusObjectTest() { TestSupport::application(); }
    ~OwnUserBusObjectTest() override
    {
        if (object)
            server->unregisterObject(kPath);
        object.reset();
        server.reset();
        client.reset();
        QDBusConnection::disconnectFromBus("queue-server");
        QDBusConnection::disconnectFromBus("queue-client");
    }

    void serve(uid_t ownUser = ::getuid())
    {
        ASSERT_TRUE(server->isConnected());
        ASSERT_TRUE(client->isConnected());
        object = std::make_unique<RecordingObject>(madeCount, released, ownUser);
        ASSERT_TRUE(object->registerOn(*server, kPath)) << server->lastError().message().toStdString();
    }

    QDBusMessage call(const QString& member) const
    {
        return QDBusMessage::createMethodCall(server->baseService(), kPath, kInterface, member);
    }

    // Sends the calls without waiting for their answers.
    void send(QDBusConnection& from, const std::vector<QString>& members) const
    {
        for (const QString& member : members)
            ASSERT_TRUE(from.send(call(member)));
    }

    static std::vector<QString> adds(size_t count)
    {
        std::vector<QString> members;
        for (size_t i = 0; i < count; ++i)
            members.push_back(QString("Add%1").arg(i));
        return members;
    }

    // Holds this thread, its loop not turning, until the bus thread has made `count` calls ready: they wait here
    // together, as a flood does behind a long pass.
    bool waitUntilMade(size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (madeCount < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        return madeCount == count;
    }

    TestSupport::PrivateBus bus{"queue-bus"};
    std::optional<QDBusConnection> server =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "queue-server");
    std::optional<QDBusConnection> client =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "queue-client");
    std::atomic<size_t> madeCount{0};
    std::atomic<bool> released{false};
    std::unique_ptr<RecordingObject> object;
};

TEST_F(OwnUserBusObjectTest, ABurstIsTakenInBoundedSlicesInOrderWithTheLoopsOtherEventsBetween)
{
    serve();
    constexpr size_t burst = 2000;
    send(*client, adds(burst));
    ASSERT_TRUE(waitUntilMade(burst));

    // Another event of the loop, posted after the whole burst came: each time it runs it notes how far the
    // burst has been taken, and comes again until all of it is.
    std::vector<size_t> takenAtEachTurn;
    std::function<void()> turn = [&] {
        takenAtEachTurn.push_back(object->answered.size());
        if (object->answered.size() < burst)
            QMetaObject::invokeMethod(QCoreApplication::instance(), turn, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), turn, Qt::QueuedConnection);
    ASSERT_TRUE(runLoopUntil([&] { return !takenAtEachTurn.empty() && takenAtEachTurn.back() == burst; }, 30s));

    EXPECT_EQ(object->answered, adds(burst)) << "not taken in the order they came";
    ASSERT_GE(takenAtEachTurn.size(), 2u);
    EXPECT_LT(takenAtEachTurn.front(), burst) << "the burst was taken in one pass";
    size_t before = 0;
    for (const size_t taken : takenAtEachTurn) {
        EXPECT_LE(taken - before, 256u) << "a slice took more than its bound";
        before = taken;
    }
}

TEST_F(OwnUserBusObjectTest, ACallWhoseOrderDoesNotCountIsTakenAheadOfABurstWaiting)
{
    serve();
    constexpr size_t burst = 2000;
    std::vector<QString> sent = adds(burst);
    sent.push_back("Ping");
    sent.push_back("AddLast");
    send(*client, sent);
    ASSERT_TRUE(waitUntilMade(burst + 2));

    ASSERT_TRUE(runLoopUntil([&] { return object->answered.size() == burst + 2; }, 30s));
    EXPECT_EQ(object->answered.front(), "Ping") << "the ping waited behind the burst";
    EXPECT_EQ(object->answered[1], "Add0");
    EXPECT_EQ(object->answered[burst], QString("Add%1").arg(burst - 1));
    EXPECT_EQ(object->answered.back(), "AddLast") << "an add went ahead of those before it";
}

// The own user's calls are made ready on the bus thread and answered on the owner's, where the reply is sent; a
// stranger is refused with the object's text, and nothing of its call is made or answered.
TEST_F(OwnUserBusObjectTest, TheOwnUsersCallsAreMadeOnTheBusThreadAndAnsweredHereAStrangersAreRefusedUnmade)
{
    struct Case {
        const char* caller;
        uid_t ownUser;
        bool taken;
    };
    for (const Case& test : {Case{"the own user", ::getuid(), true}, Case{"a stranger", ::getuid() + 1, false}}) {
        SCOPED_TRACE(test.caller);
        if (object)
            server->unregisterObject(kPath);
        object.reset();
        madeCount = 0;
        serve(test.ownUser);

        QDBusPendingCall first = client->asyncCall(call("AddOne"), 10000);
        QDBusPendingCall second = client->asyncCall(call("AddTwo"), 10000);
        ASSERT_TRUE(runLoopUntil([&] { return first.isFinished() && second.isFinished(); }, 15s));
        if (!test.taken) {
            for (const QDBusPendingCall& refused : {first, second}) {
                EXPECT_EQ(refused.reply().errorName(), "org.freedesktop.DBus.Error.AccessDenied");
                EXPECT_EQ(refused.reply().errorMessage(), "not yours");
            }
            EXPECT_EQ(madeCount, 0u);
            EXPECT_TRUE(object->answered.empty());
            continue;
        }
        EXPECT_EQ(first.reply().type(), QDBusMessage::ReplyMessage) << first.reply().errorMessage().toStdString();
        EXPECT_EQ(second.reply().type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(object->made.size(), 2u);
        const std::thread::id busThread = object->made[0].second;
        EXPECT_NE(busThread, std::this_thread::get_id()) << "made ready on the owner's thread";
        EXPECT_EQ(object->made[0], Made("AddOne", busThread));
        EXPECT_EQ(object->made[1], Made("AddTwo", busThread));
        EXPECT_EQ(object->answeredOn, std::vector<std::thread::id>(2, std::this_thread::get_id()));
    }
}

// Callers refused, each calling three times without waiting for an answer: a stranger, and one of the own user that
// left before the bus could be asked whose it was (as `dbus-send` without waiting for the reply does). Each is
// refused and logged once, as what it was; the calls after them are still taken.
TEST_F(OwnUserBusObjectTest, ARefusedCallerIsLoggedOnceAsAStrangerOrAsOneThatLeftBeforeTheBusCouldSay)
{
    struct Case {
        const char* caller;
        uid_t ownUser;
        bool leaves;
        const char* logged;
    };
    for (const Case& test : {Case{"a stranger", ::getuid() + 1, false, "another user"},
                             Case{"a caller that left", ::getuid(), true, "left before the bus could say"}}) {
        SCOPED_TRACE(test.caller);
        if (object)
            server->unregisterObject(kPath);
        object.reset();
        madeCount = 0;
        released = false;
        serve(test.ownUser);
        AppTests::LogCapture log;

        // The bus thread is held while the caller calls and leaves, so it asks after the caller only once it is gone.
        QDBusPendingCall hold = client->asyncCall(call("Hold"), 30000);
        if (test.leaves) {
            ASSERT_TRUE(waitUntilMade(1));
        }
        QString callerName;
        {
            QDBusConnection caller =
                QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "queue-caller");
            ASSERT_TRUE(caller.isConnected());
            callerName = caller.baseService();
            send(caller, {"AddA", "AddB", "AddC"});
            // The bus answers in the order it was sent to: once this is answered the calls are on their way.
            ASSERT_TRUE(caller.interface()->isServiceRegistered(server->baseService()).value());
        }
        if (test.leaves) {
            QDBusConnection::disconnectFromBus("queue-caller");
            ASSERT_TRUE(
                runLoopUntil([&] { return !client->interface()->isServiceRegistered(callerName).value(); }, 10s));
        }
        released = true;
        // Taken after the caller's calls: once it is answered, they were decided.
        QDBusPendingCall after = client->asyncCall(call("Ping"), 30000);
        ASSERT_TRUE(runLoopUntil([&] { return hold.isFinished() && after.isFinished(); }, 30s));
        QDBusConnection::disconnectFromBus("queue-caller");

        std::vector<std::string> aboutCaller;
        for (const std::string& line : log.lines())
            if (line.find(callerName.toStdString()) != std::string::npos)
                aboutCaller.push_back(line);
        ASSERT_EQ(aboutCaller.size(), 1u) << "the caller's refusals were not logged once";
        EXPECT_NE(aboutCaller[0].find(test.logged), std::string::npos) << aboutCaller[0];
        EXPECT_NE(aboutCaller[0].find("refused AddA"), std::string::npos) << aboutCaller[0];
        const std::vector<QString> ownCalls{"Hold", "Ping"};
        EXPECT_EQ(object->answered, test.leaves ? ownCalls : std::vector<QString>{})
            << "a refused caller's call was taken";
    }
}

// A caller floods the object and hangs up: the object still answers another caller, and goes while the flood may
// still be on its way through the bus thread.
TEST_F(OwnUserBusObjectTest, TheObjectAnswersOthersAndGoesCleanlyAmidAFloodFromACallerThatHungUp)
{
    serve();
    constexpr size_t flood = 20000;
    {
        QDBusConnection leaver = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "queue-leaver");
        ASSERT_TRUE(leaver.isConnected());
        send(leaver, adds(flood));
        // The bus answers in the order it was sent to: once this is answered the flood is on its way to the object.
        ASSERT_TRUE(leaver.interface()->isServiceRegistered(server->baseService()).value());
    }
    QDBusConnection::disconnectFromBus("queue-leaver");

    // Taken ahead of the flood on the owner's thread, but made ready on the bus thread behind every call of it that
    // came first: under a sanitizer on a loaded machine that alone takes many seconds.
    QDBusPendingCall ping = client->asyncCall(call("Ping"), 120000);
    ASSERT_TRUE(runLoopUntil([&] { return ping.isFinished(); }, 150s));
    EXPECT_EQ(ping.reply().type(), QDBusMessage::ReplyMessage) << ping.reply().errorMessage().toStdString();
    std::vector<QString> floodTaken;
    for (const QString& member : object->answered)
        if (member != "Ping")
            floodTaken.push_back(member);
    EXPECT_EQ(floodTaken, adds(floodTaken.size())) << "the flood was taken out of order";

    server->unregisterObject(kPath);
    object.reset();
}

} // namespace
