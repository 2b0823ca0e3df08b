// A Location header resolved against the URL that was asked for: the input is the base URL, a line feed
// and the reference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "RavlinCore/HttpRedirect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t lf = input.find('\n');
  const std::string base(input.substr(0, lf));
  const std::string reference(lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1));
  const std::string target = Threads::ResolveReference(base, reference);
  // The fragment is dropped.
  if (target.find('#') != std::string::npos) __builtin_trap();
  return 0;
}
