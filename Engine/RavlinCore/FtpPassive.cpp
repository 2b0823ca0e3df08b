#include "RavlinCore/FtpPassive.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Threads {

namespace {

// A decimal number as "%d" reads it: leading blanks and a sign allowed. Long digit runs are capped so
// that they cannot overflow; any such value is out of range anyway.
bool ReadNumber(std::string_view text, size_t& at, int64_t& value) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t first = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (value < 1000000) value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (negative) value = -value;
  return at > first;
}

bool ReadSixNumbers(std::string_view text, size_t at, std::array<int64_t, 6>& numbers) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (!ReadNumber(text, at, numbers[i])) return false;
    if (i + 1 < numbers.size()) {
      if (at >= text.size() || text[at] != ',') return false;
      ++at;
    }
  }
  return true;
}

}  // namespace

std::optional<uint16_t> ParsePassivePort(std::string_view reply) {
  std::array<int64_t, 6> numbers{};
  for (size_t at = 0; at < reply.size(); ++at) {
    if (!ReadSixNumbers(reply, at, numbers)) continue;
    for (const int64_t number : numbers) {
      if (number < 0 || number > 255) return std::nullopt;
    }
    const int64_t port = numbers[4] * 256 + numbers[5];
    if (port == 0) return std::nullopt;
    return static_cast<uint16_t>(port);
  }
  return std::nullopt;
}

}  // namespace Threads
