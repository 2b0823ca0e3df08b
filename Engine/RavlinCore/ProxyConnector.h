#pragma once

#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"

#include <ace/INET_Addr.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Proxy {

// Opens a worker's connection through a proxy. Works on the worker's stream and connector for one
// negotiation and keeps neither.
class ProxyConnector {
 public:
  // settings: the record the connector was chosen from; it gives the time-outs.
  ProxyConnector(std::shared_ptr<const EngineSettingsValues> settings, const ProxyServer& server);
  ProxyConnector(const ProxyConnector&) = delete;
  ProxyConnector& operator=(const ProxyConnector&) = delete;

  // target: the job server's resolved address; targetHost: the job's server text. 1 on success,
  // -1 when a SOCKS4 request is not granted; every other failure raises.
  virtual int Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
                      Sockets::Generic_Socket_Stream& stream, const std::string& targetHost) = 0;
  virtual ~ProxyConnector() = default;

  std::string host;
  int32_t port;
  std::string user;
  std::string password;

 protected:
  enum class Reply { Complete, Closed, Failed };

  // The proxy's address from host and port (any address family); false when it cannot be resolved.
  bool Resolve(ACE_INET_Addr& address) const;
  int ConnectToProxy(const ACE_INET_Addr& address, Sockets::Generic_Socket_Connector& connector) const;
  bool Send(Sockets::Generic_Socket_Stream& stream, const std::string& bytes) const;
  // Exactly length bytes, so that whatever the proxy sends after its reply stays in the stream.
  Reply Receive(Sockets::Generic_Socket_Stream& stream, unsigned char* buffer, size_t length) const;

  std::shared_ptr<const EngineSettingsValues> settings;
};

// TCP to the proxy only; the HTTP dialogue (and a CONNECT tunnel) is the worker's.
class HTTPProxy : public ProxyConnector {
 public:
  using ProxyConnector::ProxyConnector;
  int Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
              Sockets::Generic_Socket_Stream& stream, const std::string& targetHost) override;
};

// TCP to the proxy only; failures raise Exceptions::RunTimeException with errno as the code.
class FtpProxy : public ProxyConnector {
 public:
  using ProxyConnector::ProxyConnector;
  int Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
              Sockets::Generic_Socket_Stream& stream, const std::string& targetHost) override;
};

// CONNECT by the target's IPv4 address, with the user id of the settings.
class Socks4Proxy : public ProxyConnector {
 public:
  using ProxyConnector::ProxyConnector;
  int Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
              Sockets::Generic_Socket_Stream& stream, const std::string& targetHost) override;
};

// CONNECT by host name; user/password sub-negotiation when the user is not empty.
class Socks5Proxy : public ProxyConnector {
 public:
  using ProxyConnector::ProxyConnector;
  int Connect(const ACE_INET_Addr& target, Sockets::Generic_Socket_Connector& connector,
              Sockets::Generic_Socket_Stream& stream, const std::string& targetHost) override;

 private:
  // Receive, where a failed or cut-short reply raises the receive status.
  void ReceiveReply(Sockets::Generic_Socket_Stream& stream, unsigned char* buffer, size_t length) const;
  void Authenticate(Sockets::Generic_Socket_Stream& stream) const;
  void ReadConnectReply(Sockets::Generic_Socket_Stream& stream) const;
};

// The connector that a job of this protocol (1 HTTP, 2 HTTPS, 3 FTP) goes through under these
// settings, or none; the caller owns it.
std::unique_ptr<ProxyConnector> CreateProxyConnector(const std::shared_ptr<const EngineSettingsValues>& settings,
                                                     Protocol protocol);

}  // namespace Proxy
