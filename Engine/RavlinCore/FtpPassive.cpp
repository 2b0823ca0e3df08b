#include "RavlinCore/FtpPassive.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Threads {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as "%d" reads it: leading blanks and a sign allowed. Long digit runs are capped so
// that they cannot overflow; any such value is out of range anyway.
bool ReadNumber(std::string_view text, size_t& at, int64_t& value) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t first = at;
  value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    if (value < 1000000) value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (negative) value = -value;
  return at > first;
}

// Six numbers from the digit run at `first`, the first one with the sign that stands right before it.
bool ReadSixNumbers(std::string_view text, size_t first, std::array<int64_t, 6>& numbers) {
  const bool hasSign = first > 0 && (text[first - 1] == '+' || text[first - 1] == '-');
  size_t at = hasSign ? first - 1 : first;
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
  // The first place where six numbers read is the start of a run of blanks, a sign and digits, which
  // reads the same numbers as the run's first digit with its sign. Trying only first digits keeps the
  // work linear in the reply: each part of it is read by at most seven tries.
  std::array<int64_t, 6> numbers{};
  size_t at = 0;
  for (;;) {
    while (at < reply.size() && !IsDigit(reply[at])) ++at;
    if (at == reply.size()) return std::nullopt;
    if (ReadSixNumbers(reply, at, numbers)) break;
    while (at < reply.size() && IsDigit(reply[at])) ++at;
  }
  for (const int64_t number : numbers) {
    if (number < 0 || number > 255) return std::nullopt;
  }
  const int64_t port = numbers[4] * 256 + numbers[5];
  if (port == 0) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace Threads
