/*
 * Splits a URL's user and password from the rest by position, decoding only the two pieces taken
 * out; the rest is copied byte for byte.
 */
#include "UrlCredentials.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%40" becomes "@"; a "%" that starts no escape stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound needs both digits inside the text, so a trailing "%4" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      // Steps past both digits, so decoding happens once: "%2540" gives "%40", not "@".
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

}  // namespace

UrlWithoutCredentials TakeCredentials(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return {std::string(url), std::nullopt};
  const size_t hostStart = schemeEnd + 3;
  // With no "/", the count is still huge and substr clamps it to the end.
  const std::string_view authority = url.substr(hostStart, url.find('/', hostStart) - hostStart);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {std::string(url), std::nullopt};

  const std::string_view userInfo = authority.substr(0, at);
  // Split before decoding, so "%3A" can put a colon in the user.
  const size_t colon = userInfo.find(':');
  UrlCredentials credentials{PercentDecoded(userInfo.substr(0, colon)), std::nullopt};
  if (colon != std::string_view::npos) credentials.password = PercentDecoded(userInfo.substr(colon + 1));
  std::string bare(url.substr(0, hostStart));
  bare += url.substr(hostStart + at + 1);
  return {std::move(bare), std::move(credentials)};
}
