#pragma once
// An exported bus object that serves its interfaces to the user it runs as and no one else. Qt hands calls over on
// its own D-Bus thread; they move to the thread the object lives on (the main thread), where a caller the bus
// cannot map to that user is refused with AccessDenied before `answer` sees the call.

#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <sys/types.h>

namespace Platform {

class OwnUserBusObject : public QDBusVirtualObject {
public:
    // `interfaces`: the calls taken; `refusal`: the AccessDenied text a stranger gets.
    OwnUserBusObject(QStringList interfaces, uid_t ownUser, QString refusal);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) final;

protected:
    // A call of the own user on one of the interfaces, on the object's thread; it must be answered.
    virtual void answer(const QDBusMessage& message, QDBusConnection connection) = 0;

private:
    void take(const QDBusMessage& message, QDBusConnection connection);

    QStringList _interfaces;
    uid_t _ownUser;
    QString _refusal;
};

} // namespace Platform
