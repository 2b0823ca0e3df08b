#pragma once

#include <string>

#include "RavlinCore/DownloadEntity.h"

namespace Threads {

// The absolute URL a Location names, resolved against the URL that was asked for (RFC 3986: absolute,
// network-path, absolute-path, relative-path and query-only references, dot segments removed, the
// fragment dropped). The scheme is given in lower case, whatever case the server used.
std::string ResolveReference(const std::string& base, const std::string& reference);

// Same scheme, host and port: credentials and cookies meant for one may go to the other.
bool SameOrigin(const DownloadEntity& a, const DownloadEntity& b);

}  // namespace Threads
