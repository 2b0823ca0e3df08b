#pragma once
// How the browser extension writes links into one value of Kavo's URL: the links joined by "||", the whole
// percent-encoded once. The extension's host checks the links and Kavo reads them through this one reader, so
// Kavo takes exactly the links the host let through: decoded a second time, a checked link could turn into
// others ("%257C%257C" becomes "||").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::ExtensionLinks {

inline constexpr std::string_view separator = "||";

// The value with its escapes decoded, once; none when an escape is broken or the result is not UTF-8.
std::optional<std::string> decoded(std::string_view value);
// The links of a decoded list, in order; empty parts are left out.
std::vector<std::string> split(std::string_view list);
// The links of a value: decoded once, then split.
std::optional<std::vector<std::string>> links(std::string_view value);

} // namespace Platform::ExtensionLinks
