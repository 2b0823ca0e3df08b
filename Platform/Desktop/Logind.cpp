/*
 * Builds calls to logind's manager and sends two power requests, which differ only in the method
 * name handed to sendInteractive().
 */
#include "Platform/Desktop/Logind.h"

namespace Platform::Logind {

namespace {

bool sendInteractive(QDBusConnection& bus, const char* method, std::string* error)
{
    QDBusMessage call = managerCall(method);
    call << true;
    // send() does not hand back a reply: a refusal by logind or polkit comes after true was
    // returned.
    if (bus.send(call))
        return true;
    if (error)
        *error = bus.isConnected() ? bus.lastError().message().toStdString() : "no system bus";
    return false;
}

} // namespace

QDBusMessage managerCall(const char* method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

bool powerOff(QDBusConnection systemBus, std::string* error)
{
    return sendInteractive(systemBus, "PowerOff", error);
}

bool suspend(QDBusConnection systemBus, std::string* error)
{
    return sendInteractive(systemBus, "Suspend", error);
}

} // namespace Platform::Logind
