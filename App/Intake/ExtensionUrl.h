#pragma once
// The reader of the URLs browser extensions open ("openinkavo3://downloadWithKavo?url=...&referrer=...").
// Any web page can open such a URL, so only the keys that describe the link are taken; a key that would choose
// a folder, a file name, credentials or how the task starts is dropped.

#include "Platform/Value.h"

#include <string>
#include <string_view>

namespace ExtensionUrl {

// The single-link command; the others name several links.
inline constexpr std::string_view downloadCommand = "downloadWithKavo";
// A referrer that names this site is dropped.
inline constexpr std::string_view blockedReferrerSite = "kavo-blocked.tarvex.com";

// Whether the text is an extension URL (by its scheme).
bool isExtensionUrl(std::string_view text);

struct Request {
    // The host part: which links the extension sends.
    std::string command;
    // `params` with the URL's keys laid over it: "url", "urls", "urlsCount", "referrer", "cookie", "filename",
    // "browser" (also as "active_app"), "comment", "youtube" and the links' own cookies (LinkCookies::key). The links
    // ("url", "urls") and the referrer are decoded once, as Platform/ExtensionLinks reads them. A value whose escapes
    // do not decode as UTF-8 leaves its key unset; a file name is one safe name or nothing.
    Platform::Dictionary params;
};

Request read(std::string_view text, Platform::Dictionary params);

} // namespace ExtensionUrl
