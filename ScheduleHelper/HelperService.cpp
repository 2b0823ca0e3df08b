/*
 * Puts an object that answers Quit on the bus and claims one name there, taking both back on
 * destruction. The claim goes through the connection, the object and the name in that order, and
 * two flags record how far it came, so the destructor undoes only what was gained. An accepted
 * Quit is answered first and then runs the callback given at construction.
 */
#include "ScheduleHelper/HelperService.h"

#include "Platform/HelperBus.h"
#include "Platform/OwnUserBusObject.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

namespace {

const QString serviceName =
    QString::fromUtf8(Platform::HelperBus::serviceName.data(), qsizetype(Platform::HelperBus::serviceName.size()));

} // namespace

// Answered on the main thread, which owns `quit`.
class QuitObject : public Platform::OwnUserBusObject {
public:
    QuitObject(std::function<void()> quit, uid_t ownUser)
        : OwnUserBusObject({{Platform::HelperBus::interfaceName},
                            QString("<interface name=\"%1\"><method name=\"Quit\"/></interface>")
                                .arg(Platform::HelperBus::interfaceName),
                            "the helper takes calls of its user",
                            {},
                            {}},
                           ownUser),
          _quit(std::move(quit))
    {
    }

private:
    void answer(const QDBusMessage& message, QDBusConnection connection, std::any) override
    {
        // Quit takes no arguments, so a call that carries some is answered as an unknown method
        // too.
        if (message.member() != "Quit" || !message.signature().isEmpty()) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, "no method " + message.member()));
            return;
        }
        // The reply goes out before the callback, which may end the event loop and leave the
        // caller without an answer.
        connection.send(message.createReply());
        _quit();
    }

    std::function<void()> _quit;
};

HelperService::HelperService(QDBusConnection bus, std::function<void()> quit, uid_t ownUser)
    : _bus(std::move(bus)), _object(std::make_unique<QuitObject>(std::move(quit), ownUser))
{
}

HelperService::~HelperService()
{
    // After a Taken claim the name belongs to another process and is left alone. The name goes
    // before the object, so nobody finds the name with no Quit behind it.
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
    // The object must be in place before the name is asked for: whoever sees the name may call
    // Quit at once.
    _registered = _object->registerOn(_bus, Platform::HelperBus::objectPath);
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
    // Each valid answer but ServiceRegistered counts as Taken. The object then stays registered
    // until the destructor runs.
    _owned = reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!_owned)
        *why = serviceName.toStdString() + " has another owner";
    return _owned ? Claim::Owned : Claim::Taken;
}
