/*
 * Builds HTTP/1.1 requests as text and takes replies apart into status, head and body. Exchange
 * joins the two halves: it sends a request, reads until the peer closes and parses what came.
 * HttpGet therefore asks for "Connection: close", without which that read could wait on an idle
 * connection.
 */
#include "HttpHelpers.h"

#include "support/SocketStream.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

bool HttpReply::hasHeader(std::string_view line) const
{
    // The line breaks on both sides force a match of a whole header line, case included. The last
    // header matches too, because the head keeps its blank line.
    return head.find("\r\n" + std::string(line) + "\r\n") != std::string::npos;
}

HttpReply ParseHttpReply(const std::string& raw)
{
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.compare(0, 7, "HTTP/1.") != 0 || end == std::string::npos)
        throw std::runtime_error("not an HTTP reply: " + raw.substr(0, 200));
    HttpReply reply;
    // In "HTTP/1.1 200 OK" the code starts after nine characters.
    reply.status = std::stoi(raw.substr(9, 3));
    reply.head = raw.substr(0, end + 4);
    reply.body = raw.substr(end + 4);
    return reply;
}

std::string HttpGet(std::string_view target, std::string_view headers)
{
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           std::string(headers) + "\r\n";
}

HttpReply Exchange(TestSupport::SocketStream& stream, const std::string& request)
{
    stream.send(request);
    return ParseHttpReply(stream.readToClose());
}

std::string BasicCredentials(std::string_view user, std::string_view password)
{
    const std::string plain = std::string(user) + ":" + std::string(password);
    // Base64 writes four characters for every three bytes begun, and EVP_EncodeBlock adds a
    // terminating zero. "kavo:nope" has 9 bytes, so 17 are reserved and 13 written; the returned
    // length of 12 leaves the zero out.
    std::vector<unsigned char> encoded(4 * (plain.size() / 3 + 1) + 1);
    const int length = EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(plain.data()),
                                       static_cast<int>(plain.size()));
    return "Basic " + std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}
