/*
 * Turns raw bytes in four encodings into UTF-8 strings. The UTF-8 decoder only validates and
 * copies its input, while the others work out code points and pass those above 0x7F to one shared
 * encoder. Where a decoder can fail, the first invalid sequence rejects the whole input, so no
 * partial text is returned.
 */
#include "RavlinCore/TextDecoding.h"

#include <array>
#include <cstdint>

namespace EventsHandling {
namespace {

// Picks the shortest form for the value: U+0416 gives 0xC0 | 0x10 and 0x80 | 0x16, the bytes D0
// 96. It checks nothing itself, so callers must rule out surrogates and values above 0x10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes 0x80..0xFF of Windows-1251; 0 marks the unassigned 0x98.
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Reads `count` digits of `base` at `i`; nothing when a digit is missing.
std::optional<char32_t> ReadDigits(std::string_view text, size_t i, size_t count, unsigned base) {
  if (i + count > text.size()) return std::nullopt;
  char32_t value = 0;
  for (size_t k = 0; k < count; ++k) {
    const char ch = text[i + k];
    unsigned digit;
    if (ch >= '0' && ch <= '9') digit = static_cast<unsigned>(ch - '0');
    else if (ch >= 'a' && ch <= 'f') digit = static_cast<unsigned>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F') digit = static_cast<unsigned>(ch - 'A' + 10);
    else return std::nullopt;
    // Letters are read as hex digits first, so this is what rejects 8, 9 and a to f in an octal
    // number.
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

std::optional<std::string> DecodeUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    size_t length;
    char32_t c;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // A sequence cut off by the end of the input fails here, before the loop reads its bytes.
    if (i + length > bytes.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    const char32_t smallest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    // For example, E0 9F BF has valid continuation bytes but yields 0x7FF, below the three-byte
    // minimum of 0x800.
    if (c < smallest || c > 0x10FFFF || IsSurrogate(c)) return std::nullopt;
    i += length;
  }
  return std::string(bytes);
}

std::string DecodeLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) AppendUtf8(out, static_cast<uint8_t>(b));
  return out;
}

std::optional<std::string> DecodeCp1251(std::string_view bytes) {
  std::string out;
  // Two bytes cover the Cyrillic letters; signs such as U+20AC take three, so the string may still
  // grow.
  out.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto byte = static_cast<uint8_t>(b);
    if (byte < 0x80) {
      out += b;
      continue;
    }
    const char16_t c = kCp1251[byte - 0x80];
    if (c == 0) return std::nullopt;
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::string> DecodeNonLossyAscii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const char ch = bytes[i];
    if (static_cast<uint8_t>(ch) >= 0x80) return std::nullopt;
    // A backslash as the very last byte has nothing to escape and is kept as text.
    if (ch != '\\' || i + 1 == bytes.size()) {
      out += ch;
      ++i;
      continue;
    }
    const char kind = bytes[i + 1];
    char32_t c;
    if (kind == '\\') {
      c = '\\';
      i += 2;
    } else if (kind == 'u') {
      auto unit = ReadDigits(bytes, i + 2, 4, 16);
      if (!unit) return std::nullopt;
      c = *unit;
      i += 6;
      if (c >= 0xD800 && c <= 0xDBFF) {
        // A high surrogate must be followed by an escaped low one.
        if (i + 1 >= bytes.size() || bytes[i] != '\\' || bytes[i + 1] != 'u') return std::nullopt;
        auto low = ReadDigits(bytes, i + 2, 4, 16);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      } else if (IsSurrogate(c)) {
        return std::nullopt;
      }
    } else if (auto octal = ReadDigits(bytes, i + 1, 3, 8); octal && *octal <= 0xFF) {
      c = *octal;
      i += 4;
    } else {
      // Not an escape: the backslash stands for itself.
      out += ch;
      // Only the backslash is consumed; the characters after it are read as ordinary input on the
      // next turns.
      ++i;
      continue;
    }
    // Only escapes reach this check; a raw zero byte was already copied above.
    if (c == 0) return std::nullopt;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace EventsHandling
