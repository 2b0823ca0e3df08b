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

}  // namespace TestSupport
