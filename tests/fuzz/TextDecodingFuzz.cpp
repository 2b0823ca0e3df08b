// Server-given bytes (file names, listings) turned into UTF-8: whatever a decoder answers is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavlinCore/TextDecoding.h"

namespace {

void MustBeUtf8(const std::optional<std::string>& text) {
  if (text && EventsHandling::DecodeUtf8(*text) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> utf8 = EventsHandling::DecodeUtf8(bytes);
  if (utf8 && *utf8 != bytes) __builtin_trap();
  MustBeUtf8(EventsHandling::DecodeLatin1(bytes));
  MustBeUtf8(EventsHandling::DecodeCp1251(bytes));
  MustBeUtf8(EventsHandling::DecodeNonLossyAscii(bytes));
  return 0;
}
