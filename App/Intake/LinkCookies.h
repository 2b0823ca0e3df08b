#pragma once
// Each link's own Cookie header in a list handed over by the browser extension: the links of one page may belong
// to several sites, and each goes out with its own site's cookies only. The extension sends the headers as lines,
// one per link in the links' order; the arrival then carries them under `key` as {link: header}.

#include "Platform/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LinkCookies {

inline constexpr std::string_view key = "linkCookies";

// The links paired with the lines of `headers`, in order; none when the counts differ.
std::optional<Platform::Dictionary> paired(const std::vector<std::string>& links, std::string_view headers);

// The headers, taken out of the parameters: each task made of them would copy them all. None when they carry none.
std::optional<Platform::Dictionary> takeFrom(Platform::Dictionary& params);

// The link's own header; "" (no cookie at all) for a link not among them, as one the person edited.
std::string of(const Platform::Dictionary& byLink, const std::string& url);

} // namespace LinkCookies
