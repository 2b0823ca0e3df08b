// The bus object's queue driven directly: calls handed over as Qt hands them over are taken on the
// object's thread a bounded slice at a time, in order, with the loop's other events between the slices; a call
// whose order does not count is taken ahead of a burst waiting.
#include "Platform/OwnUserBusObject.h"

#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtCore/QMetaObject>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runLoopUntil;

constexpr const char* kInterface = "com.example.Queue";

// Records each call it is given, by its member name, in the order given, with what was prepared of it; only the
// adds keep their order.
class RecordingObject : public Platform::OwnUserBusObject {
public:
    RecordingObject() : OwnUserBusObject({kInterface}, ::getuid(), "not yours") {}
    QString introspect(const QString&) const override { return {}; }

    std::vector<QString> answered;
    // What `prepare` made of each call, as `answer` got it: the member and the thread it was made on.
    std::vector<std::pair<QString, std::thread::id>> prepared;

private:
    bool keepsOrder(const QDBusMessage& message) const override { return message.member().startsWith("Add"); }
    std::any prepare(const QDBusMessage& message) const override
    {
        return std::pair(message.member(), std::this_thread::get_id());
    }
    void answer(const QDBusMessage& message, QDBusConnection, std::any made) override
    {
        answered.push_back(message.member());
        prepared.push_back(std::any_cast<std::pair<QString, std::thread::id>>(made));
    }
};

class OwnUserBusObjectTest : public ::testing::Test {
protected:
    OwnUserBusObjectTest() { TestSupport::application(); }
    ~OwnUserBusObjectTest() override
    {
        connection.reset();
        QDBusConnection::disconnectFromBus("queue-test");
    }

    // A call as the bus delivers it from this test's own connection, whose user the bus knows as ours.
    QDBusMessage call(const QString& member) const
    {
        return QDBusMessage::createMethodCall(connection->baseService(), "/queue", kInterface, member);
    }

    TestSupport::PrivateBus bus{"queue-bus"};
    std::optional<QDBusConnection> connection =
        QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "queue-test");
    RecordingObject object;
};

TEST_F(OwnUserBusObjectTest, ABurstIsTakenInBoundedSlicesInOrderWithTheLoopsOtherEventsBetween)
{
    ASSERT_TRUE(connection->isConnected());
    constexpr size_t burst = 2000;
    for (size_t i = 0; i < burst; ++i)
        ASSERT_TRUE(object.handleMessage(call(QString("Add%1").arg(i)), *connection));

    // Another event of the loop, posted after the whole burst came: each time it runs it notes how far the
    // burst has been taken, and comes again until all of it is.
    std::vector<size_t> takenAtEachTurn;
    std::function<void()> turn = [&] {
        takenAtEachTurn.push_back(object.answered.size());
        if (object.answered.size() < burst)
            QMetaObject::invokeMethod(QCoreApplication::instance(), turn, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), turn, Qt::QueuedConnection);
    ASSERT_TRUE(runLoopUntil([&] { return !takenAtEachTurn.empty() && takenAtEachTurn.back() == burst; }, 30s));

    for (size_t i = 0; i < burst; ++i)
        ASSERT_EQ(object.answered[i], QString("Add%1").arg(i)) << "taken in the order they came";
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
    ASSERT_TRUE(connection->isConnected());
    constexpr size_t burst = 2000;
    for (size_t i = 0; i < burst; ++i)
        ASSERT_TRUE(object.handleMessage(call(QString("Add%1").arg(i)), *connection));
    ASSERT_TRUE(object.handleMessage(call("Ping"), *connection));
    ASSERT_TRUE(object.handleMessage(call("AddLast"), *connection));

    ASSERT_TRUE(runLoopUntil([&] { return object.answered.size() == burst + 2; }, 30s));
    EXPECT_EQ(object.answered.front(), "Ping") << "the ping waited behind the burst";
    EXPECT_EQ(object.answered[1], "Add0");
    EXPECT_EQ(object.answered[burst], QString("Add%1").arg(burst - 1));
    EXPECT_EQ(object.answered.back(), "AddLast") << "an add went ahead of those before it";
}

// A call's values are made ready where Qt hands the call over, off the object's thread, and reach its answer.
TEST_F(OwnUserBusObjectTest, WhatIsPreparedOfACallOnTheHandingThreadReachesItsAnswer)
{
    ASSERT_TRUE(connection->isConnected());
    std::thread::id handing;
    std::thread busThread([&] {
        handing = std::this_thread::get_id();
        for (const char* member : {"AddOne", "AddTwo"})
            object.handleMessage(call(member), *connection);
    });
    busThread.join();
    ASSERT_TRUE(runLoopUntil([&] { return object.answered.size() == 2; }, 30s));
    ASSERT_EQ(object.prepared.size(), 2u);
    EXPECT_EQ(object.prepared[0], std::pair(QString("AddOne"), handing));
    EXPECT_EQ(object.prepared[1], std::pair(QString("AddTwo"), handing));
    EXPECT_NE(handing, std::this_thread::get_id());
}

} // namespace
