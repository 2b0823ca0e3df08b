// URLs as users, browsers and redirects give them to the engine.
#include <boost/lexical_cast.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "RavlinCore/UrlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  DownloadEntity parameters;
  try {
    UrlParser::Parse(url, parameters, false);
  } catch (const boost::bad_lexical_cast&) {
  }
  UrlParser::UrlParts parts;
  UrlParser::SplitPath(url, parts);
  return 0;
}
