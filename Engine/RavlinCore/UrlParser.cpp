/*
 * Splits a URL by hand into scheme, host, port and path. Both entry points find the scheme in one
 * table, whose entry also gives the protocol and default port, and take the host to end at the
 * first slash after the prefix. Parse fills a download's parameters and separates the port from
 * the host; SplitPath leaves the two together and goes on to the file name and extension. Percent
 * escapes stay as written.
 */
#include "RavlinCore/UrlParser.h"

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"

#include <boost/algorithm/string/trim.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <array>
#include <string_view>
#include <typeinfo>

namespace UrlParser {

namespace {

struct Scheme {
  std::string_view prefix;
  Protocol protocol;
  uint16_t port;
};

// Tested in this order, case-sensitively.
constexpr std::array<Scheme, 3> schemes{{
    {"http://", PROTOCOL_HTTP, 80},
    {"ftp://", PROTOCOL_FTP, 21},
    {"https://", PROTOCOL_HTTPS, 443},
}};

const Scheme* FindScheme(const std::string& url) {
  for (const auto& scheme : schemes) {
    if (url.starts_with(scheme.prefix)) {
      return &scheme;
    }
  }
  return nullptr;
}

// A port is decimal digits only: the conversion alone would turn "-1" into 65535.
uint16_t ReadPort(const std::string& text) {
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw boost::bad_lexical_cast(typeid(std::string), typeid(uint16_t));
  }
  // Empty text passes the digit test but fails here, as does a number above 65535: "host:" and
  // "host:70000" both throw.
  return boost::lexical_cast<uint16_t>(text);
}

}  // namespace

bool Parse(const std::string& address, DownloadEntity& parameters, bool raise) {
  // The fragment is the client's own: no part of what is fetched.
  const std::string url = address.substr(0, address.find('#'));
  parameters.url = boost::algorithm::trim_copy(url);
  const Scheme* scheme = FindScheme(url);
  if (scheme == nullptr) {
    parameters.protocol = PROTOCOL_UNKNOWN;
    if (raise) {
      KAVO_THROW_CORE(Exceptions::ERR_UNSUPPORTED_PROTOCOL);
    }
    return false;
  }
  parameters.protocol = scheme->protocol;
  // The scheme's default, which stands unless the authority names a port.
  parameters.port = scheme->port;
  parameters.scheme = scheme->prefix;

  const auto hostStart = scheme->prefix.size();
  const auto slash = url.find('/', hostStart);
  const std::string authority = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
  parameters.object = slash == std::string::npos ? std::string() : url.substr(slash + 1);

  const auto colon = authority.find(':');
  if (colon == std::string::npos) {
    parameters.server = authority;
  } else {
    parameters.server = authority.substr(0, colon);
    parameters.port = ReadPort(authority.substr(colon + 1));
  }
  return true;
}

bool SplitPath(const std::string& url, UrlParts& parts) {
  const Scheme* scheme = FindScheme(url);
  if (scheme == nullptr) {
    parts.type = PROTOCOL_UNKNOWN;
    return false;
  }
  parts.type = scheme->protocol;
  const auto hostStart = scheme->prefix.size();
  const auto slash = url.find('/', hostStart);
  // Without a slash after the host only the type is set; the other parts keep what the caller had
  // in them.
  if (slash == std::string::npos) {
    return true;
  }
  parts.url = boost::algorithm::trim_copy(url);
  parts.host = url.substr(hostStart, slash - hostStart);
  parts.path = url.substr(slash + 1);
  if (const auto dot = parts.path.rfind('.'); dot != std::string::npos) {
    parts.extension = parts.path.substr(dot + 1);
  }
  if (const auto last = parts.path.rfind('/'); last != std::string::npos) {
    parts.fileName = parts.path.substr(last + 1);
  }
  return true;
}

}  // namespace UrlParser
