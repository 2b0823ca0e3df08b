#pragma once

#include <openssl/ssl.h>

#include <cstdint>

namespace Sockets {

// Points the session's input and output at a connected socket through a BIO of our own: a read
// takes what has arrived without waiting, a write never waits and never raises SIGPIPE
// (MSG_NOSIGNAL), whatever the socket's blocking mode; a socket that is not ready asks the caller
// to try again. Once the handshake is done, the BIO takes up to a block of records with one system
// call and hands them to the session as it asks for them; or, where the kernel and OpenSSL offer
// it and it is allowed (see AllowKernelReceive), the kernel decrypts the records (kTLS) and the
// session takes them from the socket as they come. The socket stays open when the session lets go
// of the BIO. False when the BIO cannot be made; the session keeps its old one.
bool UseNonBlockingSocket(SSL* ssl, int handle);

// Whether sessions set up from now on may have the kernel decrypt what they receive. Allowed
// unless the environment has KAVO_NO_KTLS set when the first session is set up.
void AllowKernelReceive(bool allowed);

// True once the kernel decrypts the records the session receives.
bool ReceivesInKernel(SSL* ssl);

// True when the session holds received bytes it has not handed out yet, decrypted or not: a
// read would find them without waiting for the socket.
bool HasUnreadInput(SSL* ssl);

// How many reads from the socket have brought the session bytes so far (0 when the session reads
// through another BIO): a receive that has not read the socket itself may find more there.
uint64_t SocketReads(SSL* ssl);

}  // namespace Sockets
