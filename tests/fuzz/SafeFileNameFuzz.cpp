// File names from servers, URLs and packages: the answer is one plain component of at most 255 bytes of
// UTF-8 without control characters, blanks at its ends or a dot at its end, or nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Model/Helpers/SafeFileName.h"
#include "RavlinCore/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto name = SafeFileName(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!name) return 0;
  if (name->empty() || name->size() > 255 || *name == "." || *name == ".." ||
      name->find_first_of("/\\") != std::string::npos || !EventsHandling::DecodeUtf8(*name) || name->front() == ' ' ||
      name->back() == ' ' || name->back() == '.') {
    __builtin_trap();
  }
  for (const unsigned char c : *name) {
    if (c < 0x20 || c == 0x7f) __builtin_trap();
  }
  return 0;
}
