/*
 * Opens a worker's connection through the proxy that the settings choose for its protocol. Each
 * Connect resolves the proxy's own address and connects to it; the HTTP and FTP kinds stop there,
 * while the SOCKS kinds go on with a handshake over the given stream. Handshake replies are read
 * to their exact length, because bytes after them already belong to the tunnel. The steps must
 * keep their order, since each request is sent only after the reply to the one before it.
 */
#include "RavlinCore/ProxyConnector.h"

#include "RavlinCore/Exceptions.h"

#include <sys/socket.h>

#include <cerrno>
#include <utility>

namespace Proxy {

namespace {

// SOCKS carries host names and credentials behind one length byte.
constexpr size_t kMaxFieldLength = 255;

// High byte first, the network order SOCKS expects: port 1080 (0x0438) is appended as 04 38.
void AppendPort(std::string& bytes, uint16_t port) {
  bytes += static_cast<char>(port >> 8);
  bytes += static_cast<char>(port & 0xFF);
}

}  // namespace

ProxyConnector::ProxyConnector(std::shared_ptr<const EngineSettingsValues> settings, const ProxyServer& server)
    : host(server.host),
      port(server.port),
      user(server.user),
      password(server.password),
      settings(std::move(settings)) {}

bool ProxyConnector::Resolve(ACE_INET_Addr& address) const {
  // The 1 asks ACE to convert the port to network order.
  return address.set(static_cast<u_short>(port), host.c_str(), 1, AF_UNSPEC) == 0;
}

int ProxyConnector::ConnectToProxy(const ACE_INET_Addr& address, Sockets::Generic_Socket_Connector& connector) const {
  return connector.connect(address, settings->connectTimeout);
}

bool ProxyConnector::Send(Sockets::Generic_Socket_Stream& stream, const std::string& bytes) const {
  return stream.send_n(bytes.data(), bytes.size(), settings->sendTimeout) != -1;
}

// The time-out is given to each receive afresh, so an 8-byte reply that trickles in can take
// several of them. After Closed or Failed the buffer may be partly filled and must not be read.
ProxyConnector::Reply ProxyConnector::Receive(Sockets::Generic_Socket_Stream& stream, unsigned char* buffer,
                                              size_t length) const {
  // Each pass takes at least one byte, so the loop ends within length receives.
  size_t received = 0;
  while (received < length) {
    const ssize_t n = stream.recv(buffer + received, length - received, settings->receiveTimeout);
    if (n < 0) {
      return Reply::Failed;
    }
    if (n == 0) {
      return Reply::Closed;
    }
    received += static_cast<size_t>(n);
  }
  return Reply::Complete;
}

int HTTPProxy::Connect(const ACE_INET_Addr&, Sockets::Generic_Socket_Connector& connector,
                       Sockets::Generic_Socket_Stream&, const std::string&) {
  ACE_INET_Addr proxy;
  if (!Resolve(proxy)) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_HTTPPROXY_ADDR_FAILED);
  }
  if (ConnectToProxy(proxy, connector) == -1) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_HTTPPROXY_CONNECT_FAILED);
  }
  return 1;
}

int FtpProxy::Connect(const ACE_INET_Addr&, Sockets::Generic_Socket_Connector& connector,
                      Sockets::Generic_Socket_Stream&, const std::string&) {
  ACE_INET_Addr proxy;
  // Both failures raise the same exception here, and an unresolved address is never connected to.
  if (!Resolve(proxy) || ConnectToProxy(proxy, connector) == -1) {
    KAVO_THROW_RUNTIME(errno);
  }
  return 1;
}

int Socks4Proxy::Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
                         Sockets::Generic_Socket_Stream& stream, const std::string&) {
  ACE_INET_Addr proxy;
  if (!Resolve(proxy)) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS4_ADDR_FAILED);
  }
  if (ConnectToProxy(proxy, connector) == -1) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS4_CONNECT_FAILED);
  }
  // An IPv4 address wrapped in IPv6 form passes, because its four address bytes can still be taken
  // out.
  if (target.get_type() != AF_INET && !target.is_ipv4_mapped_ipv6()) {
    KAVO_THROW_THREAD(EAFNOSUPPORT, Exceptions::STATUS_SOCKS4_SEND_FAILED, "SOCKS4 reaches IPv4 targets only");
  }
  // The value is in host order, so shifting from 24 down to 0 sends the most significant byte
  // first: 0xC0000201 goes out as C0 00 02 01.
  const uint32_t address = target.get_ip_address();
  std::string request{'\x04', '\x01'};
  AppendPort(request, target.get_port_number());
  for (int shift = 24; shift >= 0; shift -= 8) {
    request += static_cast<char>((address >> shift) & 0xFF);
  }
  request += settings->socks4UserId;
  // The zero byte ends the user id and is needed even when the id is empty: it is how the proxy
  // finds the end of the request.
  request += '\0';
  if (!Send(stream, request)) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS4_SEND_FAILED);
  }
  unsigned char reply[8];
  switch (Receive(stream, reply, sizeof reply)) {
    case Reply::Failed:
      KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS4_RECV_FAILED);
    case Reply::Closed:
      // A proxy that hangs up before a whole reply has not granted the request.
      return -1;
    case Reply::Complete:
      break;
  }
  // The second reply byte is the verdict and 0x5A means granted. A refusal such as 0x5B comes back
  // as -1 without an exception, so the caller has to check the result.
  return reply[1] == 0x5A ? 1 : -1;
}

int Socks5Proxy::Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
                         Sockets::Generic_Socket_Stream& stream, const std::string& targetHost) {
  // The user name alone decides: a password without a user is never sent.
  const bool withCredentials = !user.empty();
  // Refused before anything is sent: a cut field would name another host or another user.
  if (targetHost.size() > kMaxFieldLength) {
    KAVO_THROW_THREAD(EMSGSIZE, Exceptions::STATUS_SOCKS5_SEND_FAILED, "host name longer than 255 bytes");
  }
  if (withCredentials && (user.size() > kMaxFieldLength || password.size() > kMaxFieldLength)) {
    KAVO_THROW_THREAD(EMSGSIZE, Exceptions::STATUS_SOCKS5_AUTH_FAILED, "user or password longer than 255 bytes");
  }
  ACE_INET_Addr proxy;
  if (!Resolve(proxy)) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS5_ADDR_FAILED);
  }
  if (ConnectToProxy(proxy, connector) == -1) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS5_CONNECT_FAILED);
  }
  // Only one method is offered, so any other answer, including 0xFF for "none acceptable", ends
  // the negotiation with that byte as the error code.
  const unsigned char method = withCredentials ? 0x02 : 0x00;
  if (!Send(stream, std::string{'\x05', '\x01', static_cast<char>(method)})) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS5_SEND_FAILED);
  }
  unsigned char methodReply[2];
  ReceiveReply(stream, methodReply, sizeof methodReply);
  if (methodReply[1] != method) {
    KAVO_THROW_THREAD(methodReply[1], Exceptions::STATUS_SOCKS5_GSSAUTH_FAILED);
  }
  if (withCredentials) {
    Authenticate(stream);
  }
  // Type 3 sends the name behind its length byte and leaves resolving it to the proxy; target
  // supplies only the port. A name of 11 characters makes 5 + 11 + 2 = 18 bytes. The braces build
  // the string byte by byte, so the zero in it is kept.
  std::string request{'\x05', '\x01', '\x00', '\x03', static_cast<char>(targetHost.size())};
  request += targetHost;
  AppendPort(request, target.get_port_number());
  if (!Send(stream, request)) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS5_SEND_FAILED);
  }
  ReadConnectReply(stream);
  return 1;
}

void Socks5Proxy::ReceiveReply(Sockets::Generic_Socket_Stream& stream, unsigned char* buffer, size_t length) const {
  switch (Receive(stream, buffer, length)) {
    case Reply::Failed:
      KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS5_RECV_FAILED);
    case Reply::Closed:
      // An orderly close sets no errno, so a fixed code stands in for it.
      KAVO_THROW_THREAD(ECONNRESET, Exceptions::STATUS_SOCKS5_RECV_FAILED, "the proxy closed the connection");
    case Reply::Complete:
      break;
  }
}

// Relies on Connect having checked both lengths, since each must fit one byte. The leading 1 is
// the version of this sub-negotiation, not of SOCKS.
void Socks5Proxy::Authenticate(Sockets::Generic_Socket_Stream& stream) const {
  std::string request{'\x01', static_cast<char>(user.size())};
  request += user;
  request += static_cast<char>(password.size());
  request += password;
  if (!Send(stream, request)) {
    KAVO_THROW_THREAD(errno, Exceptions::STATUS_SOCKS5_SEND_FAILED);
  }
  unsigned char reply[2];
  ReceiveReply(stream, reply, sizeof reply);
  if (reply[1] != 0x00) {
    KAVO_THROW_THREAD(0x02, Exceptions::STATUS_SOCKS5_AUTH_FAILED);
  }
}

void Socks5Proxy::ReadConnectReply(Sockets::Generic_Socket_Stream& stream) const {
  unsigned char head[4];
  ReceiveReply(stream, head, sizeof head);
  if (head[1] != 0x00) {
    KAVO_THROW_THREAD(head[1], Exceptions::STATUS_SOCKS5_FAILED);
  }
  // The bound address is not used, but it is read so the tunnel starts at its first byte.
  size_t rest = 2;
  // rest starts at 2 for the port that follows the address: 6 bytes remain for IPv4 and 18 for
  // IPv6. A name brings its own length byte, which has to be read first to know how much follows.
  switch (head[3]) {
    case 0x01:
      rest += 4;
      break;
    case 0x04:
      rest += 16;
      break;
    case 0x03: {
      unsigned char length;
      ReceiveReply(stream, &length, 1);
      rest += length;
      break;
    }
    default:
      KAVO_THROW_THREAD(EPROTO, Exceptions::STATUS_SOCKS5_RECV_FAILED, "unknown address type in the reply");
  }
  // Sized for the longest case, a 255-byte name and the port, 257 bytes in all.
  unsigned char bound[kMaxFieldLength + 2];
  ReceiveReply(stream, bound, rest);
}

// settings must not be null. The connector shares the record it was chosen from, so its time-outs
// stay valid however long it lives. A null result means that no proxy applies.
std::unique_ptr<ProxyConnector> CreateProxyConnector(const std::shared_ptr<const EngineSettingsValues>& settings,
                                                     Protocol protocol) {
  const ProxyChoice choice = settings->ChooseProxy(protocol);
  switch (choice.kind) {
    case ProxyKind::HTTPProxy:
      return std::make_unique<HTTPProxy>(settings, choice.server);
    case ProxyKind::FtpProxy:
      return std::make_unique<FtpProxy>(settings, choice.server);
    case ProxyKind::Socks4Proxy:
      return std::make_unique<Socks4Proxy>(settings, choice.server);
    case ProxyKind::Socks5Proxy:
      return std::make_unique<Socks5Proxy>(settings, choice.server);
    case ProxyKind::None:
      break;
  }
  return nullptr;
}

}  // namespace Proxy
