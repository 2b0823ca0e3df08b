#pragma once

#include <memory>

#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"

namespace Sockets {

// A stream and the connector that opens it.
struct SocketPair {
  std::shared_ptr<Generic_Socket_Stream> stream;
  std::shared_ptr<Generic_Socket_Connector> connector;
};

// A new stream and its connector, TLS when secure.
SocketPair CreateSockets(bool secure);

}  // namespace Sockets
