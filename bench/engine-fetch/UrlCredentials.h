#pragma once

#include <optional>
#include <string>
#include <string_view>

// The "user:password@" of a URL, percent-decoded.
struct UrlCredentials {
  std::string user;
  std::optional<std::string> password;  // none when the URL names a user alone
};

// A URL with its credentials taken out, so that they go to the server only as credentials: never in the
// URL the engine sends on (a proxy's request line, the Referer), and never shown with it.
struct UrlWithoutCredentials {
  std::string url;
  std::optional<UrlCredentials> credentials;
};

// The authority runs to the first "/" after "://", as the engine reads it, and its credentials to the
// last "@" in it, so a password may hold a raw "@", "?" or "#".
UrlWithoutCredentials TakeCredentials(std::string_view url);
