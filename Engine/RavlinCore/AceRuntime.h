#pragma once

namespace Sockets {

// Starts ACE's object manager once and calibrates its high-resolution timer before any connection: ACE
// makes the timer's lock lazily and unguarded, so two threads taking their first TLS connection at once
// raced in ACE itself. ACE's own log output is switched off here too: ACE_SSL prints OpenSSL's errors,
// while the engine reports every failure through its exceptions and events. Safe from any thread.
void StartAceRuntime();

}  // namespace Sockets
