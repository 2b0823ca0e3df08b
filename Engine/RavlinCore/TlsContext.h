#pragma once

#include <ace/SSL/SSL_Context.h>
#include <ace/SSL/SSL_SOCK_Stream.h>

#include <memory>
#include <string>

namespace Sockets {

// The process-wide TLS client context, set up on first use: every peer is verified against the
// system CA store, and nothing older than TLS 1.2 is spoken.
ACE_SSL_Context* ClientContext();

// A new TLS stream on the client context. ACE rewrites the context's verification settings each
// time it creates a stream, so creation is serialised.
std::unique_ptr<ACE_SSL_SOCK_Stream> NewClientStream();

// Readies one session before its handshake: the server name indication (host names only), the
// check of the peer's certificate against peerName (a host name or an IP literal) and the CA file
// of the engine settings when one is set. False when the session cannot be set up.
bool PrepareVerification(SSL* ssl, const std::string& peerName);

// After a failed handshake: a refused peer certificate raises its own status, which is never
// retried. Any other failure returns.
void ThrowIfPeerRefused(SSL* ssl);

// ACE keeps the old descriptor number in a TLS stream whose shutdown failed after the socket was
// closed; forget it so that no later call can reach a descriptor reused by someone else.
void ForgetClosedSocket(ACE_SSL_SOCK_Stream& stream);

}  // namespace Sockets
