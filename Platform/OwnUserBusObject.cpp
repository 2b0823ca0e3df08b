#include "Platform/OwnUserBusObject.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QMetaObject>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusReply>

namespace Platform {

OwnUserBusObject::OwnUserBusObject(QStringList interfaces, uid_t ownUser, QString refusal)
    : _interfaces(std::move(interfaces)), _ownUser(ownUser), _refusal(std::move(refusal))
{
}

bool OwnUserBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage || !_interfaces.contains(message.interface()))
        return false;
    QMetaObject::invokeMethod(
        this, [this, message, connection] { take(message, connection); }, Qt::QueuedConnection);
    return true;
}

void OwnUserBusObject::take(const QDBusMessage& message, QDBusConnection connection)
{
    const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
    if (!uid.isValid() || uid.value() != _ownUser) {
        qCWarning(kavoPlatform, "refused %s from %s: another user", qPrintable(message.member()),
                  qPrintable(message.service()));
        connection.send(message.createErrorReply(QDBusError::AccessDenied, _refusal));
        return;
    }
    answer(message, connection);
}

} // namespace Platform
