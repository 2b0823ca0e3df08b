#pragma once
// A private D-Bus session bus for one test: dbus-daemon in a scratch folder, stopped by its pid.
#include "support/TempDir.h"

#include <sys/types.h>

#include <string>

namespace TestSupport {

class SessionBus {
public:
    // Throws std::runtime_error when dbus-daemon is missing or prints no address. With `anyUser`, processes of
    // other users may connect and call (the bus's own policy lets them), so that receivers must check callers.
    explicit SessionBus(bool anyUser = false);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The address to put into DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return _address; }

private:
    TempDir _dir{"bus"};
    pid_t _pid = -1;
    std::string _address;
};

} // namespace TestSupport
