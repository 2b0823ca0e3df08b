#pragma once
// An exported bus object that serves its interfaces to the user it runs as and no one else.
//
// Threads. Qt hands a registered object's calls over on the thread that object lives on; the one registered here
// lives on a bus thread of its own, so that what a caller sends costs the owner's thread (the thread that made the
// object) no more than taking the call made ready:
// - the bus thread takes each call in an event of its own, in the order the bus delivered them. A caller the bus
//   cannot map to the own user is refused there with AccessDenied: nothing of its call is made or handed over. A
//   caller that left before the bus could say whose it was is refused too; the log names which it was, once a
//   caller.
//   The own user's call is made ready there (`prepare`), then handed over.
// - the owner's thread: the calls handed over wait, in order, and are taken a slice at a time (a bounded count, a
//   bounded time) with a pass of its loop between, so a flood never holds it; `answer` gets each one and sends its
//   reply, which the caller waits for until then. A call whose order does not count (`keepsOrder`) goes ahead of
//   those waiting, so that a flood never delays it.
// What crosses: only the calls handed over, under one mutex. `prepare` and `keepsOrder` run on the bus thread and
// must touch nothing the owner's thread keeps; they are given at construction and live as long as the object, so
// the bus thread never calls into a subclass being destroyed. The object ends its bus thread before anything of it
// goes; the owner unregisters it first.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/types.h>

namespace Platform {

class OwnUserBusObject {
public:
    struct Calls {
        // The interfaces served; calls on any other are not taken.
        QStringList interfaces;
        // What Introspect answers.
        QString introspection;
        // The AccessDenied text a stranger gets.
        QString refusal;
        // On the bus thread: what an own user's call becomes, made before it waits its turn (a list of many
        // thousand texts is converted there). None: nothing is made.
        std::function<std::any(const QDBusMessage&)> prepare;
        // On the bus thread: whether the call waits behind those that came before it (its work must follow
        // theirs). None: every call does.
        std::function<bool(const QDBusMessage&)> keepsOrder;
    };

    OwnUserBusObject(Calls calls, uid_t ownUser);
    virtual ~OwnUserBusObject();
    OwnUserBusObject(const OwnUserBusObject&) = delete;
    OwnUserBusObject& operator=(const OwnUserBusObject&) = delete;

    // Serves the object at `path`; false when the bus refuses it (its `lastError` says why). The owner unregisters
    // the path before the object goes.
    bool registerOn(QDBusConnection& bus, const QString& path);
    // Owner's thread: the calls handed over wait, unanswered and in order, until `takeCalls`. A new object takes
    // them as they come.
    void holdCalls();
    void takeCalls();

protected:
    // An own user's call on one of the interfaces, on the owner's thread, with what `prepare` made of it; it must be
    // answered.
    virtual void answer(const QDBusMessage& message, QDBusConnection connection, std::any prepared) = 0;

private:
    class Door;
    struct Call {
        QDBusMessage message;
        QDBusConnection connection;
        std::any prepared;
    };
    // From the bus thread.
    void handOver(Call call, bool keepsOrder);
    void takeSlice();

    // The context of the owner's slices, on the owner's thread.
    QObject _taker;
    std::mutex _mutex; // guards the four below, which the bus thread hands calls into
    std::deque<Call> _waiting;
    // Calls whose order does not count, taken before those waiting.
    std::deque<Call> _ahead;
    bool _sliceScheduled = false;
    bool _held = false;

    QThread _busThread;
    // The object registered; it lives on the bus thread.
    std::unique_ptr<Door> _door;
};

} // namespace Platform
