#pragma once
// A D-Bus bus of the test's own: dbus-daemon with the session configuration, started without a shell and
// stopped with the test. Services a test registers there stand in for the system's (UDisks2 ...).
#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <string>

namespace TestSupport {

class PrivateBus {
public:
    // Starts the daemon and waits for the address it prints; throws std::runtime_error when it cannot.
    PrivateBus();

    // "unix:path=...,guid=..." as the daemon printed it.
    const std::string& address() const { return _address; }

private:
    TempDir _dir{"kavo-bus"};
    PeerProcess _process;
    std::string _address;
};

} // namespace TestSupport
