#pragma once
// The one gate for file names that come from outside (servers, URLs, browser extensions, packages).

#include <optional>
#include <string>
#include <string_view>

// Decodes percent escapes once (a text that does not decode stays as it is), keeps the last path
// component ("/" and "\" both separate), turns control characters (NUL included) and bytes that are
// not UTF-8 into "_", trims blanks at both ends and dots at the end, and cuts the name to 255 bytes
// keeping its extension. No value when nothing usable is left ("", ".", "..", "dir/").
std::optional<std::string> SafeFileName(std::string_view name);
