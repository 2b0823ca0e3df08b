#pragma once
// Ports for loopback peers.
#include <cstdint>

namespace TestSupport {

// A 127.0.0.1 TCP port nobody listens on now. Drawn at random below the kernel's ephemeral range, so an
// outgoing connection cannot take it before the peer binds it, and never handed out twice in one process.
// Another process may still take it first: peers are restarted on fresh ports when that happens.
std::uint16_t FreePort();

// `count` consecutive free ports (an FTP passive range); returns the first.
std::uint16_t FreePortRange(unsigned count);

// A 127.0.0.1 TCP port that refuses every connection for as long as this lives. A free port alone may be taken
// by another process's peer while a test still counts on its refusal; this one is bound and never listened on,
// so no other socket can bind it meanwhile.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    std::uint16_t port() const { return _port; }

private:
    int _fd = -1;
    std::uint16_t _port = 0;
};

}  // namespace TestSupport
