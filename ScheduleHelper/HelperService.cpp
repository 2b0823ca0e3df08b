#include "ScheduleHelper/HelperService.h"

#include "Platform/HelperBus.h"

#include <QtCore/QMetaObject>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVirtualObject>

#include <cstdio>

namespace {

const QString serviceName =
    QString::fromUtf8(Platform::HelperBus::serviceName.data(), qsizetype(Platform::HelperBus::serviceName.size()));

} // namespace

// Qt hands calls over on its own bus thread; they are answered on the main thread, which owns `quit`.
class QuitObject : public QDBusVirtualObject {
public:
    QuitObject(std::function<void()> quit, uid_t ownUser) : _quit(std::move(quit)), _ownUser(ownUser) {}

    QString introspect(const QString&) const override
    {
        return QString("<interface name=\"%1\"><method name=\"Quit\"/></interface>")
            .arg(Platform::HelperBus::interfaceName);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage ||
            message.interface() != Platform::HelperBus::interfaceName)
            return false;
        QMetaObject::invokeMethod(
            this, [this, message, connection] { answer(message, connection); }, Qt::QueuedConnection);
        return true;
    }

private:
    void answer(const QDBusMessage& message, QDBusConnection connection)
    {
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        if (!uid.isValid() || uid.value() != _ownUser) {
            std::fprintf(stderr, "Kavo Schedule: refused %s from %s: another user\n", qPrintable(message.member()),
                         qPrintable(message.service()));
            connection.send(message.createErrorReply(QDBusError::AccessDenied, "the helper takes calls of its user"));
            return;
        }
        if (message.member() != "Quit" || !message.signature().isEmpty()) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no method " + message.member()));
            return;
        }
        connection.send(message.createReply());
        _quit();
    }

    std::function<void()> _quit;
    uid_t _ownUser;
};

HelperService::HelperService(QDBusConnection bus, std::function<void()> quit, uid_t ownUser)
    : _bus(std::move(bus)), _object(std::make_unique<QuitObject>(std::move(quit), ownUser))
{
}

HelperService::~HelperService()
{
    if (_owned)
        _bus.interface()->unregisterService(serviceName);
    if (_registered)
        _bus.unregisterObject(Platform::HelperBus::objectPath);
}

HelperService::Claim HelperService::claim(std::string* why)
{
    if (!_bus.isConnected()) {
        *why = "no session bus: " + _bus.lastError().message().toStdString();
        return Claim::Failed;
    }
    _registered = _bus.registerVirtualObject(Platform::HelperBus::objectPath, _object.get());
    if (!_registered) {
        *why = "cannot serve " + std::string(Platform::HelperBus::objectPath) + ": " +
               _bus.lastError().message().toStdString();
        return Claim::Failed;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = _bus.interface()->registerService(
        serviceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        *why = "cannot ask for " + serviceName.toStdString() + ": " + reply.error().message().toStdString();
        return Claim::Failed;
    }
    _owned = reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!_owned)
        *why = serviceName.toStdString() + " has another owner";
    return _owned ? Claim::Owned : Claim::Taken;
}
