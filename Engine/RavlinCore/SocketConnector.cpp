/*
 * Opens connections for streams owned elsewhere, either as plain TCP or as TCP followed by a TLS
 * handshake. Both TLS routes, a fresh connect and a handshake over an open tunnel, first set up
 * peer verification, then run the handshake step that installs the socket BIO, and end in the same
 * failure handling.
 */
#include "RavlinCore/SocketConnector.h"

#include "RavlinCore/TlsContext.h"
#include "RavlinCore/TlsSocketBio.h"

#include <ace/OS_NS_errno.h>

#include <arpa/inet.h>

#include <cerrno>

namespace Sockets {

int Socket_Connector::connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout, const std::string&) {
  return connect(address, timeout);
}

int Socket_Connector::connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout) {
  return connector.connect(stream, address, &timeout);
}

int SSL_Socket_Connector::connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout,
                                  const std::string& serverName) {
  // Without a name, the address in text form becomes the name to verify.
  std::string peerName = serverName;
  if (peerName.empty()) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.get_host_addr(text, sizeof text) != nullptr) {
      peerName = text;
    }
  }
  if (!PrepareVerification(stream.ssl(), peerName)) {
    errno = EINVAL;
    return -1;
  }
  return Finish(connector.connect(stream, address, &timeout));
}

int SSL_Socket_Connector::connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout) {
  return connect(address, timeout, std::string());
}

int SSL_Socket_Connector::handshake(Socket_Stream& tunnel, const ACE_Time_Value& timeout,
                                    const std::string& serverName) {
  ACE_SOCK_Stream& plain = tunnel.get_handle();
  const ACE_HANDLE handle = plain.get_handle();
  if (handle == ACE_INVALID_HANDLE) {
    errno = ENOTCONN;
    return -1;
  }
  // Checked before the socket moves, so a failure here leaves the tunnel still holding it.
  if (!PrepareVerification(stream.ssl(), serverName)) {
    errno = EINVAL;
    return -1;
  }
  // The tunnel lets go first: its destructor closes any handle it still has, which would cut the
  // TLS stream's connection.
  plain.set_handle(ACE_INVALID_HANDLE);
  stream.set_handle(handle);
  const int result = connector.handshake(stream, &timeout);
  if (result == -1) {
    // Closed as a failed connect leaves its stream.
    ACE_Errno_Guard keep(errno);
    stream.close();
  }
  return Finish(result);
}

int SSL_Socket_Connector::Connector::ssl_connect(ACE_SSL_SOCK_Stream& stream, const ACE_Time_Value* timeout) {
  if (!UseNonBlockingSocket(stream.ssl(), stream.get_handle())) {
    errno = ENOMEM;
    return -1;
  }
  return ACE_SSL_SOCK_Connector::ssl_connect(stream, timeout);
}

int SSL_Socket_Connector::Finish(int result) {
  if (result == -1) {
    // Saved because the two calls below may change errno before the caller reads it.
    const int error = errno;
    ForgetClosedSocket(stream);
    ThrowIfPeerRefused(stream.ssl());
    errno = error;
  }
  return result;
}

}  // namespace Sockets
