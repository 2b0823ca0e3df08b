#pragma once

namespace Threads {
class GenericThread;
}

namespace Sockets {

// Gives the worker a new control stream and its connector, TLS when secure; the old pair is released.
void CreateSockets(Threads::GenericThread& worker, bool secure);

}  // namespace Sockets
