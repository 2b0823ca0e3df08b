#pragma once
// An exported bus object that serves its interfaces to the user it runs as and no one else. Qt hands each call over
// on the thread the object lives on (the main thread), as an event of its own; the calls wait there, in order, and
// are taken a slice at a time (a bounded count, a bounded time) with a pass of the loop between: a flood of calls
// never holds that thread. A call whose order does not count (`keepsOrder`) goes ahead of those waiting, so that a
// flood never delays it. A caller the bus cannot map to that user is refused with AccessDenied before `answer` sees
// the call.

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
    // What a call's values become, made as it arrives, before it waits its turn; on the object's thread like the
    // rest, so a very long list is converted in one pass. Made for a stranger's call too, which is refused all the
    // same.
    virtual std::any prepare(const QDBusMessage&) const { return {}; }
    // Whether the call waits behind those that came before it (its work must follow theirs); every call does unless
    // told otherwise. Asked as the call arrives.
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

    std::mutex _mutex; // guards the three below: a call may be handed over from another thread
    std::deque<Call> _waiting;
    // Calls whose order does not count, taken before those waiting.
    std::deque<Call> _ahead;
    bool _sliceScheduled = false;
    // The user of each caller asked for so far, by its unique bus name, which the bus never gives again: a burst
    // of calls asks the bus once, not once a call (each question holds the thread for a round trip).
    QHash<QString, bool> _ownUserCallers;
};

} // namespace Platform
