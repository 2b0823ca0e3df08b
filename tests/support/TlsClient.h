#pragma once
// A verifying TLS client for checking TLS peers: over a fresh connection, after FTP's AUTH TLS, or
// through a proxy tunnel.
#include "support/SocketStream.h"

#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace TestSupport {

class TlsClient {
public:
    // Handshakes over the stream's socket (the stream keeps owning it) sending `host` as SNI (unless it is an
    // IP address) and verifying the chain against caFile and the certificate against `host`. Throws
    // std::runtime_error with OpenSSL's verification reason when that fails.
    TlsClient(SocketStream& stream, const std::string& caFile, const std::string& host,
              Milliseconds timeout = kIoTimeout);
    ~TlsClient();
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    void send(std::string_view bytes, Milliseconds timeout = kIoTimeout);
    std::string readSome(Milliseconds timeout = kIoTimeout);  // PeerClosed once the peer has closed
    std::string readToClose(Milliseconds timeout = kIoTimeout);

private:
    // Repeats an SSL call until it succeeds, waiting for the socket as OpenSSL asks; returns its result,
    // 0 when the peer closed.
    template <typename Call>
    int drive(Call call, std::chrono::steady_clock::time_point deadline, const char* what);

    int _fd;
    SSL_CTX* _context = nullptr;
    SSL* _ssl = nullptr;
};

}  // namespace TestSupport
