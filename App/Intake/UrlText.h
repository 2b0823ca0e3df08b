#pragma once
// Small readers of URL texts as they arrive from outside: percent decoding in its two strengths, prefix tests
// and the cut of a plain URL handed over by the desktop.

#include <optional>
#include <string>
#include <string_view>

namespace UrlText {

// Percent escapes decoded as UTF-8; none when an escape is broken or the result is not UTF-8.
std::optional<std::string> strictlyDecoded(std::string_view text);
// Decoded leniently (a text that does not decode stays as it is), then strictly.
std::optional<std::string> decodedTwice(std::string_view text);

// Without the blanks (spaces, tabs, line ends) at either end.
std::string trimmed(std::string_view text);

bool beginsWith(std::string_view text, std::string_view prefix);
// ASCII case ignored.
bool beginsWithNoCase(std::string_view text, std::string_view prefix);
// Whether the text begins with "http" or "ftp", ASCII case ignored.
bool isWebLine(std::string_view text);

} // namespace UrlText
