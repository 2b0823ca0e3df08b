#pragma once
// Fake desktop services on a private bus, each answering in a thread of its own so that the code under test
// may call it synchronously from the main thread: a notification server and logind's manager. They record
// every call.

#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <QtDBus/QDBusVirtualObject>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PlatformTests {

// One service: a connection of its own to the bus, the name it owns, and an object answering calls in a thread.
class FakeService : public QDBusVirtualObject {
public:
    struct Call {
        QString method;
        QList<QVariant> arguments;
    };

    FakeService(const std::string& address, const QString& service, const QString& path)
        : _bus(QDBusConnection::connectToBus(QString::fromStdString(address), service)), _service(service)
    {
        _thread.start();
        moveToThread(&_thread);
        EXPECT_TRUE(_bus.isConnected()) << _bus.lastError().message().toStdString();
        EXPECT_TRUE(_bus.registerVirtualObject(path, this));
        EXPECT_TRUE(_bus.registerService(service)) << _bus.lastError().message().toStdString();
    }
    // The name is given back before the connection closes, which the bus learns of later: the next test on the
    // same bus may take it at once.
    ~FakeService() override
    {
        _thread.quit();
        _thread.wait();
        _bus.unregisterService(_service);
        QDBusConnection::disconnectFromBus(_bus.name());
    }

    std::vector<Call> calls() const
    {
        QMutexLocker lock(&_lock);
        return _calls;
    }
    QDBusConnection& bus() { return _bus; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Answered before recorded: what the answer notes is there once the test sees the call.
        QDBusMessage reply = answer(message);
        {
            QMutexLocker lock(&_lock);
            _calls.push_back({message.member(), message.arguments()});
        }
        return connection.send(reply);
    }

protected:
    virtual QDBusMessage answer(const QDBusMessage& call) = 0;

private:
    QDBusConnection _bus;
    QString _service;
    QThread _thread;
    mutable QMutex _lock;
    std::vector<Call> _calls;
};

class FakeNotificationServer : public FakeService {
public:
    // The id of the first notification shown.
    static constexpr uint firstId = 7;

    FakeNotificationServer(const std::string& address, QStringList capabilities, bool slow = false)
        : FakeService(address, "org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
          _capabilities(std::move(capabilities)),
          _slow(slow)
    {
    }
    ~FakeNotificationServer() override { release(); }

    // A slow server holds its answer to a Notify until this; whether one is held.
    void release() { _released.release(); }
    bool holding() const { return _holding; }

    // The user clicks a notification's action.
    void invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << action;
        bus().send(signal);
    }

protected:
    QDBusMessage answer(const QDBusMessage& call) override
    {
        if (call.member() == "GetCapabilities")
            return call.createReply(QVariant(_capabilities));
        if (call.member() == "Notify") {
            if (_slow) {
                _holding = true;
                _released.acquire();
                _holding = false;
            }
            return call.createReply(QVariant::fromValue(uint(_nextId++)));
        }
        return call.createErrorReply(QDBusError::UnknownMethod, call.member());
    }

private:
    QStringList _capabilities;
    bool _slow;
    QSemaphore _released;
    std::atomic<bool> _holding{false};
    uint _nextId = firstId;
};

// logind's manager: Inhibit hands out the write end of a pipe whose read end the test watches for EOF.
class FakeLogind : public FakeService {
public:
    explicit FakeLogind(const std::string& address)
        : FakeService(address, "org.freedesktop.login1", "/org/freedesktop/login1")
    {
    }
    ~FakeLogind() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }
    int readEnd = -1;
    // Whether the inhibitor handed out was still open when Suspend arrived (it would hold the suspend off).
    std::optional<bool> heldAtSuspend;

    // Whether the holder has closed the inhibitor, waiting up to `wait` for it.
    bool released(std::chrono::milliseconds wait) const
    {
        pollfd poller{readEnd, POLLIN, 0};
        if (readEnd < 0 || ::poll(&poller, 1, int(wait.count())) <= 0)
            return false;
        char byte;
        return ::read(readEnd, &byte, 1) == 0;
    }

protected:
    QDBusMessage answer(const QDBusMessage& call) override
    {
        if (call.member() == "Suspend")
            heldAtSuspend = readEnd >= 0 && !released(std::chrono::milliseconds(0));
        if (call.member() != "Inhibit")
            return call.createReply();
        int ends[2];
        if (::pipe(ends) != 0)
            return call.createErrorReply(QDBusError::Failed, "no pipe");
        readEnd = ends[0];
        QDBusMessage reply = call.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
        ::close(ends[1]); // the reply holds its own copy
        return reply;
    }
};

} // namespace PlatformTests
