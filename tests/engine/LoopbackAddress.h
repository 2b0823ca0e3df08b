#pragma once
// The address of a port on this machine's loopback interface, as the engine's connectors take it.
#include <ace/INET_Addr.h>

#include <cstdint>

namespace TestSupport {

inline ACE_INET_Addr Loopback(uint16_t port) { return ACE_INET_Addr(port, "127.0.0.1"); }

}  // namespace TestSupport
