/*
 * Passes bare names between processes as D-Bus signals. post() sends a name beside an empty map;
 * observe() ties the posted() slot to the same path, interface and signal name, whoever the sender
 * is, and posted() checks each message before it calls the one stored observer. That observer also
 * marks whether a subscription exists, so it is set before connecting and emptied again when
 * connecting fails.
 */
#include "Platform/Desktop/DistributedCenter.h"

#include "Platform/PlatformLog.h"

#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <unistd.h>

namespace Platform {

namespace {

constexpr const char* signalName = "Posted";

} // namespace

DistributedCenter::DistributedCenter(QDBusConnection bus) : _bus(std::move(bus)) {}

DistributedCenter::~DistributedCenter()
{
    stopObserving();
}

bool DistributedCenter::post(const std::string& name, std::string* error)
{
    QDBusMessage message = QDBusMessage::createSignal(path, interface, signalName);
    message << QString::fromStdString(name) << QVariantMap();
    if (_bus.send(message))
        return true;
    if (error)
        *error = _bus.isConnected() ? _bus.lastError().message().toStdString() : "no session bus";
    return false;
}

bool DistributedCenter::observe(Observer observer, std::string* error)
{
    // One observer at a time: the former subscription ends here, even if the new one then fails.
    stopObserving();
    _observer = std::move(observer);
    if (_bus.connect({}, path, interface, signalName, this, SLOT(posted(QDBusMessage))))
        return true;
    _observer = {};
    if (error)
        *error = _bus.isConnected() ? _bus.lastError().message().toStdString() : "no session bus";
    return false;
}

void DistributedCenter::stopObserving()
{
    if (!_observer)
        return;
    // These arguments have to match the ones observe() connected with, or the subscription stays.
    _bus.disconnect({}, path, interface, signalName, this, SLOT(posted(QDBusMessage)));
    _observer = {};
}

void DistributedCenter::posted(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    // The slot takes the raw message, so the argument's type is not settled beforehand. Calling an
    // empty observer would throw.
    if (!_observer || arguments.isEmpty() || arguments.first().userType() != QMetaType::QString)
        return;
    const QString name = arguments.first().toString();
    if (!isOwnUid(message.service())) {
        qCWarning(kavoPlatform) << "ignored" << name << "from" << message.service() << "of another user";
        return;
    }
    // The observer may stop observing, which drops it: call a copy.
    const Observer observer = _observer;
    observer(name.toStdString());
}

bool DistributedCenter::isOwnUid(const QString& sender)
{
    QDBusConnectionInterface* busInterface = _bus.interface();
    if (!busInterface || sender.isEmpty())
        return false;
    // Asks the bus and waits for its answer. An error reply, as for a sender that has already left
    // the bus, counts as not ours.
    const QDBusReply<uint> uid = busInterface->serviceUid(sender);
    return uid.isValid() && uid.value() == ::getuid();
}

} // namespace Platform
