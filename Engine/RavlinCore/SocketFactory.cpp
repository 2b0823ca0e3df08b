#include "RavlinCore/SocketFactory.h"

#include <memory>

#include "RavlinCore/GenericThread.h"
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"

namespace Sockets {

void CreateSockets(Threads::GenericThread& worker, bool secure) {
  // The connector goes first: the old one refers to the old stream.
  if (secure) {
    auto stream = std::make_shared<SSL_Socket_Stream>();
    worker.connector = std::make_shared<SSL_Socket_Connector>(stream->get_handle());
    worker.stream = std::move(stream);
  } else {
    auto stream = std::make_shared<Socket_Stream>();
    worker.connector = std::make_shared<Socket_Connector>(stream->get_handle());
    worker.stream = std::move(stream);
  }
}

}  // namespace Sockets
