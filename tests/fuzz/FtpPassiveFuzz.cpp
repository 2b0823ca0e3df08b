// A 227 reply to PASV.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RavlinCore/FtpPassive.h"

// Parses arbitrary bytes as the reply and checks any port found.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto port = Threads::ParsePassivePort(std::string_view(reinterpret_cast<const char*>(data), size));
  // An empty result is fine, but a returned port must be nonzero.
  if (port && *port == 0) __builtin_trap();
  return 0;
}
