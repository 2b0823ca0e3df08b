#include "SafariExtension/HostLog.h"

#include <cstdio>

std::string escapedForLog(std::string_view line)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(line.size());
    for (const char c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

void hostLog(std::string_view line)
{
    const std::string escaped = escapedForLog(line);
    std::fprintf(stderr, "KavoSafariExtension: %s\n", escaped.c_str());
    std::fflush(stderr);
}
