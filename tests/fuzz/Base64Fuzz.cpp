// Credentials encoded for a Basic authorization header: one line of the standard alphabet, padded to whole
// groups of four.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "RavlinCore/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = Base64Encode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (text.size() != (size + 2) / 3 * 4) __builtin_trap();
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding != (3 - size % 3) % 3 || text.find_first_not_of(alphabet) < text.size() - padding) __builtin_trap();
  return 0;
}
