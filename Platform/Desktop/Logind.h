#pragma once
// systemd-logind's manager on the system bus: the calls Kavo makes of it.

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <string>

namespace Platform::Logind {

inline constexpr const char* service = "org.freedesktop.login1";
inline constexpr const char* path = "/org/freedesktop/login1";
inline constexpr const char* interface = "org.freedesktop.login1.Manager";

// A call of the manager's method, to be given its arguments.
QDBusMessage managerCall(const char* method);

// PowerOff(true) and Suspend(true): interactive, so polkit may ask the user. Sent without waiting for the
// answer; false, with the reason, only when the bus did not take the call.
bool powerOff(QDBusConnection systemBus, std::string* error = nullptr);
bool suspend(QDBusConnection systemBus, std::string* error = nullptr);

} // namespace Platform::Logind
