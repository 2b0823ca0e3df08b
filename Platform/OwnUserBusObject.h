#pragma once
// An exported bus object that serves its interfaces to the user it runs as and no one else. Qt hands calls over on
// its own D-Bus thread; they wait, in order, for the thread the object lives on (the main thread), which takes them
// a slice at a time (a bounded count, a bounded time) with a pass of its loop between: a flood of calls never holds
// that thread. A call whose order does not count (`keepsOrder`) goes ahead of those waiting, so that a flood never
// delays it. A caller the bus cannot map to that user is refused with AccessDenied before `answer` sees the call.

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <any>
#include <deque>
#include <mutex>
#include <optional>

#include <sys/types.h>

namespace Platform {

class OwnUserBusObject : public QDBusVirtualObject {
public:
    // `interfaces`: the calls taken; `refusal`: the AccessDenied text a stranger gets.
    OwnUserBusObject(QStringList interfaces, uid_t ownUser, QString refusal);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) final;

protected:
    // A call of the own user on one of the interfaces, on the object's thread, with what `prepare` made of it; it
    // must be answered.
    virtual void answer(const QDBusMessage& message, QDBusConnection connection, std::any prepared) = 0;
    // What needs nothing of the object's thread, made of a call as it arrives, on Qt's D-Bus thread: a long list
    // converted there never holds the object's thread. Made for a stranger's call too, which is refused all the same.
    virtual std::any prepare(const QDBusMessage&) const { return {}; }
    // Whether the call waits behind those that came before it (its work must follow theirs); every call does unless
    // told otherwise. On Qt's D-Bus thread.
    virtual bool keepsOrder(const QDBusMessage&) const { return true; }

private:
    void takeSlice();
    struct Call {
        QDBusMessage message;
        QDBusConnection connection;
        std::any prepared;
    };
    void take(Call& call);
    bool isOwnUser(const QString& caller, QDBusConnection& connection);

    QStringList _interfaces;
    uid_t _ownUser;
    QString _refusal;

    std::mutex _mutex; // guards the three below, shared with the D-Bus thread
    std::deque<Call> _waiting;
    // Calls whose order does not count, taken before those waiting.
    std::deque<Call> _ahead;
    bool _sliceScheduled = false;
    // The user of each caller asked for so far, by its unique bus name, which the bus never gives again: a burst
    // of calls asks the bus once, not once a call (each question holds the thread for a round trip).
    QHash<QString, bool> _ownUserCallers;
};

} // namespace Platform
