#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decoders from the raw bytes the engine passes on to UTF-8 text. Each gives nothing when the bytes
// are not valid in its encoding.
namespace EventsHandling {

std::optional<std::string> DecodeUtf8(std::string_view bytes);
// Never fails: every byte is a character.
std::string DecodeLatin1(std::string_view bytes);
// Windows-1251 (Cyrillic); only the one unassigned byte 0x98 fails.
std::optional<std::string> DecodeCp1251(std::string_view bytes);
// 7-bit text in which "\\uXXXX", "\\ooo" (octal) and "\\\\" stand for other characters; any byte
// above 0x7F fails, as does an escape for NUL or a lone surrogate.
std::optional<std::string> DecodeNonLossyAscii(std::string_view bytes);

}  // namespace EventsHandling
