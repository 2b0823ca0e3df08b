#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"

namespace Threads {

enum class RequestKind { GET, CONNECT };

// "GET <target> HTTP/<version>\r\n" or "CONNECT <target> HTTP/<version>\r\n". With slash set, a target
// that does not begin with "/" (an empty one too) gets one, so a path is always named from the root.
// A GET target goes without its fragment. A target holding CR, LF or NUL raises STATUS_LINE_BREAK_IN_ADDRESS.
std::string BuildRequestLine(RequestKind kind, const std::string& target, bool slash, const std::string& version);

// Appends "<name><value>\r\n" (name with its ": "); a value holding CR, LF or NUL raises `status`, which
// names the value, so outside input can never add a header line of its own.
void AppendHeader(std::string& request, std::string_view name, std::string_view value,
                  Exceptions::WorkerStatus status = Exceptions::STATUS_LINE_BREAK_IN_REQUEST);

// Raises `status` when the value holds CR, LF or NUL: for values that are sent encoded.
void RefuseLineBreaks(std::string_view value, Exceptions::WorkerStatus status);

// The Host value: the server, with ":<port>" when the port is not the scheme's default.
std::string HostValue(const std::string& server, uint16_t port, Protocol protocol);

// "Basic " and the Base64 of "user:password".
std::string BasicCredentials(const std::string& user, const std::string& password);

// The URL's folder with its final "/" (the default Referer); a URL without a path gives itself.
// The fragment is left out.
std::string UrlDirectory(const std::string& url);

// The address up to its "#": the fragment is for the client and is never sent.
std::string WithoutFragment(const std::string& address);

// The Referer of a request for url: the given referrer, or else the URL's folder. Neither its fragment nor
// its user information ("user:password@") is sent: both are the client's own.
std::string RefererValue(const std::string& referrer, const std::string& url);

}  // namespace Threads
