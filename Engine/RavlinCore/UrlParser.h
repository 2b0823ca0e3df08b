#pragma once

#include "RavlinCore/DownloadEntity.h"

#include <cstdint>
#include <string>

namespace UrlParser {

// What SplitPath takes out of a URL.
struct UrlParts {
  int32_t type = 0;  // 1 HTTP, 2 HTTPS, 3 FTP, 0 unknown
  std::string url;   // trimmed
  std::string host;  // port included
  std::string fileName;
  std::string path;
  std::string extension;
};

// Fills url, protocol, scheme, port, server and object of parameters, none of them with the URL's
// fragment. An unknown scheme gives protocol 0 and false, or a CoreException when raise is set; a bad
// port throws boost::bad_lexical_cast.
bool Parse(const std::string& url, DownloadEntity& parameters, bool raise);

bool SplitPath(const std::string& url, UrlParts& parts);

}  // namespace UrlParser
