#pragma once
// The context-menu commands and the user-information keys the extension's page script fills.

namespace Commands {
inline constexpr const char* download = "downloadWithKavo";
inline constexpr const char* downloadSelected = "downloadSelectedWithKavo";
inline constexpr const char* downloadAll = "downloadAllWithKavo";
} // namespace Commands

namespace Keys {
inline constexpr const char* clickLink = "clickLink";
inline constexpr const char* urls = "urls";
inline constexpr const char* urlsCount = "urlsCount";
inline constexpr const char* allUrls = "allUrls";
inline constexpr const char* allUrlsCount = "allUrlsCount";
inline constexpr const char* referrer = "referrer";
inline constexpr const char* cookie = "cookie";
// A list's links' own Cookie headers, a line each; passed on only when the page script sends them.
inline constexpr const char* linkCookies = "linkCookies";
} // namespace Keys
