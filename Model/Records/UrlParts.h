#pragma once
// A task's URL taken apart into what the engine requests: scheme, server, port, object and credentials.

#include <QtCore/QUrl>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace UrlParts {

// Index + 1 is a scheme's type (1 http, 2 https, 3 ftp); 0 means not recognised.
inline constexpr std::array<std::string_view, 3> supportedSchemes = {"http", "https", "ftp"};
inline constexpr std::array<int, 3> defaultPorts = {80, 443, 21};

// The URL object of a text; an invalid QUrl when the text is no URL.
QUrl URLWithString(std::string_view text);

struct Parts {
    std::optional<uint8_t> schemeType; // none for a scheme the engine does not speak
    std::optional<int> port;           // the scheme's default, or the URL's own port
    std::optional<std::string> server; // none without a host
    std::string object;                // path and query without the leading "/"
    std::optional<std::string> scheme; // lower case + "://"; none without a scheme
    std::optional<std::string> userName;
    std::optional<std::string> password;
};

// An invalid URL gives object "" and nothing else.
Parts split(const QUrl& url);

// The text with the password of its user information taken out ("http://u:p@h/" -> "http://u@h/", and
// "//u:p@h/" -> "//u@h/" without a scheme); unchanged when it has none. Everything else stays byte for byte.
std::string withoutPassword(std::string_view urlText);

} // namespace UrlParts
