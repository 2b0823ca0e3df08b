#pragma once
// The characters a log line never holds as they are: the controls (C0, DEL and C1, U+0085 among them) and the
// Unicode line and paragraph separators. Each program's log writes them as escapes, so no outside text breaks a
// line or forges one.

namespace Platform {

constexpr bool breaksLogLine(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

} // namespace Platform
