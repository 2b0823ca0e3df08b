/*
 * Builds a stream and its matching connector, plain or TLS. The connector refers to the stream's
 * inner object, so the stream must outlive it.
 */
#include "RavlinCore/SocketFactory.h"

#include <utility>

namespace Sockets {

SocketPair CreateSockets(bool secure) {
  if (secure) {
    auto stream = std::make_shared<SSL_Socket_Stream>();
    auto connector = std::make_shared<SSL_Socket_Connector>(stream->get_handle());
    return {std::move(stream), std::move(connector)};
  }
  auto stream = std::make_shared<Socket_Stream>();
  auto connector = std::make_shared<Socket_Connector>(stream->get_handle());
  return {std::move(stream), std::move(connector)};
}

}  // namespace Sockets
