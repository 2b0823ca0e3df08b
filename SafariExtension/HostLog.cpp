/*
 * Writes log lines to standard error after escaping the characters that would break them.
 * escapedForLog walks the text one decoded character at a time, copying harmless ones byte for
 * byte.
 */
#include "SafariExtension/HostLog.h"

#include "Platform/LogLineBreaks.h"

#include <cstdio>

namespace {

struct Character {
    char32_t code;
    size_t length; // in bytes
};

// The character a UTF-8 sequence at `at` encodes, up to three bytes (every character a log escapes fits); a byte
// that begins no such sequence stands for itself, as a code no log escapes.
Character characterAt(std::string_view text, size_t at)
{
    // Where char is signed, bytes from 0x80 up would be negative and pass the ASCII test below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continues = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char first = byte(at);
    if (first < 0x80)
        return {first, 1};
    if ((first & 0xE0) == 0xC0 && continues(at + 1)) {
        // The bytes C2 85 give 2 << 6 | 5 = 0x85.
        const char32_t code = char32_t(first & 0x1F) << 6 | (byte(at + 1) & 0x3F);
        // An overlong form such as C0 8A would decode to 0x0A; it is rejected here and its bytes
        // are taken singly.
        if (code >= 0x80)
            return {code, 2};
    }
    if ((first & 0xF0) == 0xE0 && continues(at + 1) && continues(at + 2)) {
        // The bytes E2 80 A8 give 0x2000 | 0 | 0x28 = 0x2028.
        const char32_t code = char32_t(first & 0x0F) << 12 | char32_t(byte(at + 1) & 0x3F) << 6 | (byte(at + 2) & 0x3F);
        if (code >= 0x800)
            return {code, 3};
    }
    // A length of one lets the scan resume at the very next byte.
    return {0xFFFD, 1};
}

} // namespace

std::string escapedForLog(std::string_view line)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(line.size());
    for (size_t at = 0; at < line.size();) {
        const Character character = characterAt(line, at);
        if (!Platform::breaksLogLine(character.code)) {
            escaped.append(line.substr(at, character.length));
        } else if (character.code <= 0xFF) {
            escaped += "\\x";
            // High half first: 0x0A becomes \x0a.
            escaped += digits[character.code >> 4];
            escaped += digits[character.code & 0xF];
        } else {
            escaped += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                escaped += digits[(character.code >> shift) & 0xF];
        }
        at += character.length;
    }
    return escaped;
}

void hostLog(std::string_view line)
{
    const std::string escaped = escapedForLog(line);
    std::fprintf(stderr, "KavoSafariExtension: %s\n", escaped.c_str());
    std::fflush(stderr);
}
