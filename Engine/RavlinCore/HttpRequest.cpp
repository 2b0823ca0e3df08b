/*
 * Builds the pieces of an HTTP request as text: the request line, header lines and the values for
 * Host, Referer and Basic credentials. The request line and the header lines pass through
 * RefuseLineBreaks before anything is added, so a bad value raises without leaving a half-written
 * line.
 */
#include "RavlinCore/HttpRequest.h"

#include <algorithm>

#include "RavlinCore/Base64.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"

namespace Threads {

void RefuseLineBreaks(std::string_view value, Exceptions::WorkerStatus status) {
  // The length 3 is needed because the set itself holds a NUL; without it the view would end there
  // and NUL would not be looked for.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    KAVO_THROW_THREAD(0, status, "line break or NUL in a request value");
  }
}

std::string BuildRequestLine(RequestKind kind, const std::string& target, bool slash, const std::string& version) {
  RefuseLineBreaks(target, Exceptions::STATUS_LINE_BREAK_IN_ADDRESS);
  std::string line = kind == RequestKind::CONNECT ? "CONNECT " : "GET ";
  // A GET for "file.zip" with slash set asks for "/file.zip"; a CONNECT target is left as given.
  if (kind == RequestKind::GET && slash && !target.starts_with('/')) line += '/';
  line += kind == RequestKind::GET ? WithoutFragment(target) : target;
  line += " HTTP/";
  line += version;
  line += "\r\n";
  return line;
}

void AppendHeader(std::string& request, std::string_view name, std::string_view value,
                  Exceptions::WorkerStatus status) {
  RefuseLineBreaks(value, status);
  request += name;
  request += value;
  request += "\r\n";
}

std::string HostValue(const std::string& server, uint16_t port, Protocol protocol) {
  const uint16_t defaultPort = protocol == PROTOCOL_HTTPS ? 443 : 80;
  return port == defaultPort ? server : server + ":" + std::to_string(port);
}

std::string BasicCredentials(const std::string& user, const std::string& password) {
  return "Basic " + Base64Encode(user + ":" + password);
}

std::string UrlDirectory(const std::string& address) {
  const std::string url = WithoutFragment(address);
  const size_t last = url.rfind('/');
  const size_t separator = url.find("://");
  const size_t authoritySlash = separator == std::string::npos ? 1 : separator + 2;
  if (last == std::string::npos || last == authoritySlash) return url;
  return url.substr(0, last + 1);
}

std::string WithoutFragment(const std::string& address) { return address.substr(0, address.find('#')); }

std::string RefererValue(const std::string& referrer, const std::string& url) {
  std::string value = WithoutFragment(referrer.empty() ? UrlDirectory(url) : referrer);
  const size_t separator = value.find("://");
  if (separator == std::string::npos) return value;
  const size_t start = separator + 3;
  const size_t end = std::min(value.find_first_of("/?", start), value.size());
  const size_t at = value.rfind('@', end == 0 ? 0 : end - 1);
  if (at != std::string::npos && at >= start) value.erase(start, at + 1 - start);
  return value;
}

}  // namespace Threads
