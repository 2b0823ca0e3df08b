#pragma once
// A D-Bus daemon of the test's own: a unix socket for the test's programs and an anonymous TCP listener on
// 127.0.0.1 for a peer the bus cannot map to a user. Stopped with the test; never the machine's buses.
#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <cstdint>
#include <string>

namespace TestSupport {

class PrivateBus {
public:
    // Starts the daemon; throws std::runtime_error when it cannot. With `anyUser`, processes of other users may
    // connect and call (the bus's own policy lets them), so that receivers must check their callers.
    explicit PrivateBus(std::string_view name = "kavo-bus", bool anyUser = false);
    ~PrivateBus();

    // "unix:path=...": what DBUS_SESSION_BUS_ADDRESS / DBUS_SYSTEM_BUS_ADDRESS take.
    const std::string& address() const { return _address; }
    // "tcp:host=127.0.0.1,port=...": connections here authenticate anonymously, with no user.
    const std::string& anonymousAddress() const { return _anonymousAddress; }

private:
    TempDir _dir;
    PeerProcess _daemon;
    std::string _address;
    std::string _anonymousAddress;
};

} // namespace TestSupport
