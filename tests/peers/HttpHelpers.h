#pragma once
// Plain HTTP/1.1 exchanges for checking peers: one request per connection, read to the close.
#include <string>
#include <string_view>

namespace TestSupport {
class SocketStream;
}

struct HttpReply {
    int status = 0;
    std::string head;  // status line and headers, through the blank line
    std::string body;  // as sent (chunked coding left in place)
    bool hasHeader(std::string_view line) const;  // e.g. "Transfer-Encoding: chunked"
};

HttpReply ParseHttpReply(const std::string& raw);
// "GET <target> HTTP/1.1" with Host, Connection: close and `headers` (each ending in "\r\n").
std::string HttpGet(std::string_view target, std::string_view headers = "");
// Sends the request on the stream and reads the reply to the close.
HttpReply Exchange(TestSupport::SocketStream& stream, const std::string& request);
std::string BasicCredentials(std::string_view user, std::string_view password);
