/*
 * Speaks TLS as a client over a socket that is already connected, verifying the server's chain and
 * its name or address. Handshake, reads and writes all go through drive(), which repeats an
 * OpenSSL call and waits on the socket between attempts until a deadline. It returns 0 when the
 * peer has closed, which readToClose takes as the normal end and the other callers turn into an
 * exception.
 */
#include "support/TlsClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <poll.h>

#include <stdexcept>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

bool IsIpAddress(const std::string& host)
{
    unsigned char address[16];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Empties the thread's error queue, oldest entry first, so a second call straight afterwards
// returns an empty string.
std::string OpenSslErrors()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        text += std::string(text.empty() ? "" : "; ") + line;
    }
    return text;
}

}  // namespace

// Only the descriptor is borrowed: the stream must stay open as long as this object is used, and
// bytes it has already buffered are not seen by TLS.
TlsClient::TlsClient(SocketStream& stream, const std::string& caFile, const std::string& host, Milliseconds timeout)
    : _fd(stream.fd())
{
    ERR_clear_error();
    _context = SSL_CTX_new(TLS_client_method());
    if (!_context || SSL_CTX_load_verify_locations(_context, caFile.c_str(), nullptr) != 1)
        throw std::runtime_error("TLS client set-up with " + caFile + ": " + OpenSslErrors());
    // With this mode a certificate that does not verify makes SSL_connect fail.
    SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
    _ssl = SSL_new(_context);
    SSL_set_fd(_ssl, _fd);
    // An address is matched against the certificate's IP entries. The server name extension
    // carries DNS names only, so it is sent just in the other branch.
    if (IsIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(_ssl, host.c_str());
        SSL_set1_host(_ssl, host.c_str());
    }
    try {
        if (drive([this] { return SSL_connect(_ssl); }, Clock::now() + timeout, "TLS handshake") != 1)
            throw PeerClosed("peer closed during the TLS handshake");
    } catch (const std::runtime_error& failure) {
        // Read before SSL_free, since the result lives in _ssl. A verification error explains more
        // than the general handshake failure and so takes precedence.
        const long verify = SSL_get_verify_result(_ssl);
        const std::string reason = verify == X509_V_OK ? failure.what()
                                                       : std::string("certificate verification failed: ") +
                                                             X509_verify_cert_error_string(verify);
        // The destructor does not run when a constructor throws, so both objects are released
        // here.
        SSL_free(_ssl);
        SSL_CTX_free(_context);
        throw std::runtime_error(reason);
    }
}

TlsClient::~TlsClient()
{
    SSL_free(_ssl);
    SSL_CTX_free(_context);
}

template <typename Call>
int TlsClient::drive(Call call, Clock::time_point deadline, const char* what)
{
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, where a leftover entry from
        // earlier work would make this call look failed.
        ERR_clear_error();
        const int result = call();
        if (result > 0)
            return result;
        const int error = SSL_get_error(_ssl, result);
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && result == 0))
            return 0;
        // The direction to wait for comes from OpenSSL and not from the kind of call: a read may
        // need to send first, and a write may need to receive.
        short events = 0;
        if (error == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (error == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else
            throw std::runtime_error(std::string(what) + " failed: " + OpenSslErrors());
        if (!WaitForSocket(_fd, events, deadline))
            throw std::runtime_error(std::string(what) + " timed out");
    }
}

void TlsClient::send(std::string_view bytes, Milliseconds timeout)
{
    // One deadline covers all the writes, so a slow peer cannot extend the limit by accepting a
    // little at a time.
    const auto deadline = Clock::now() + timeout;
    while (!bytes.empty()) {
        const int written = drive([&] { return SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size())); },
                                  deadline, "TLS send");
        if (written == 0)
            throw PeerClosed("peer closed during a TLS send");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string TlsClient::readSome(Milliseconds timeout)
{
    char block[1 << 14];
    const int got = drive([&] { return SSL_read(_ssl, block, sizeof block); }, Clock::now() + timeout, "TLS read");
    if (got == 0)
        throw PeerClosed("peer closed the TLS connection");
    return std::string(block, static_cast<std::size_t>(got));
}

std::string TlsClient::readToClose(Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::string all;
    char block[1 << 14];
    // A result of 0 ends the loop; time-outs and TLS errors throw, and the bytes collected so far
    // are then lost.
    while (const int got = drive([&] { return SSL_read(_ssl, block, sizeof block); }, deadline, "TLS read"))
        all.append(block, static_cast<std::size_t>(got));
    return all;
}

}  // namespace TestSupport
