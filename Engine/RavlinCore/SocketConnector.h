#pragma once

#include "RavlinCore/SocketStream.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Connector.h>
#include <ace/SSL/SSL_SOCK_Connector.h>
#include <ace/Time_Value.h>

#include <string>

namespace Sockets {

// Opens the connection of the stream it was made for. connect returns 0, or -1 with errno set.
class Generic_Socket_Connector {
 public:
  virtual ~Generic_Socket_Connector() = default;

  // serverName: the host the job asked for; a TLS connector sends it and checks the peer against it.
  virtual int connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout, const std::string& serverName) = 0;
  virtual int connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout) = 0;
};

class Socket_Connector : public Generic_Socket_Connector {
 public:
  explicit Socket_Connector(ACE_SOCK_Stream& stream) : stream(stream) {}

  // A plain connection has no use for the name.
  int connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout, const std::string& serverName) override;
  int connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout) override;

 private:
  ACE_SOCK_Connector connector;
  ACE_SOCK_Stream& stream;
};

// TCP connect and TLS handshake within one time-out. A peer whose certificate fails verification
// raises Exceptions::ThreadException with STATUS_TLS_VERIFY_FAILED instead of returning -1.
class SSL_Socket_Connector : public Generic_Socket_Connector {
 public:
  explicit SSL_Socket_Connector(ACE_SSL_SOCK_Stream& stream) : stream(stream) {}

  int connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout, const std::string& serverName) override;
  // Without a name the certificate must be issued for the address itself.
  int connect(const ACE_INET_Addr& address, const ACE_Time_Value& timeout) override;
  // TLS over a connection that is already open, such as a proxy's tunnel: the tunnel's socket moves
  // to this connector's stream (the tunnel is left without one), then the handshake runs as in connect.
  int handshake(Socket_Stream& tunnel, const ACE_Time_Value& timeout, const std::string& serverName);

 private:
  // ACE's connector with its handshake step open to sockets that are connected already. Before the
  // first byte of a handshake, the session moves to our own socket BIO (see TlsSocketBio.h).
  class Connector : public ACE_SSL_SOCK_Connector {
   public:
    int handshake(ACE_SSL_SOCK_Stream& stream, const ACE_Time_Value* timeout) { return ssl_connect(stream, timeout); }

   protected:
    int ssl_connect(ACE_SSL_SOCK_Stream& stream, const ACE_Time_Value* timeout) override;
  };

  // Verification failures raise; anything else keeps result and errno.
  int Finish(int result);

  Connector connector;
  ACE_SSL_SOCK_Stream& stream;
};

}  // namespace Sockets
