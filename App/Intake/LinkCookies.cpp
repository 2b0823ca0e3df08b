/*
 * Pairs links with header lines, carries the pairs as one parameter and looks a link's header up
 * again.
 */
#include "App/Intake/LinkCookies.h"

#include <algorithm>

namespace LinkCookies {

std::optional<Platform::Dictionary> paired(const std::vector<std::string>& links, std::string_view headers)
{
    Platform::Dictionary byLink;
    size_t start = 0;
    for (const std::string& link : links) {
        // A `start` past the size means the last line is used up. "a\nb" has size 3: two links
        // leave `start` at 4, a third link fails here, and a single link leaves 2, which fails
        // after the loop.
        if (start > headers.size())
            return std::nullopt;
        const size_t end = std::min(headers.find('\n', start), headers.size());
        byLink.insert_or_assign(link, std::string(headers.substr(start, end - start)));
        start = end + 1;
    }
    if (start <= headers.size())
        return std::nullopt;
    return byLink;
}

std::optional<Platform::Dictionary> takeFrom(Platform::Dictionary& params)
{
    const auto found = params.find(key);
    if (found == params.end())
        return std::nullopt;
    std::optional<Platform::Dictionary> byLink;
    if (Platform::Dictionary* given = found->second.asDictionary())
        byLink = std::move(*given);
    params.erase(found);
    return byLink;
}

std::string of(const Platform::Dictionary& byLink, const std::string& url)
{
    return Platform::lookup(byLink, url).toString();
}

} // namespace LinkCookies
