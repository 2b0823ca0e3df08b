/*
 * Keeps waiting parameter sets in arrival order: add appends at the back and refuses an address
 * already waiting or matching the dialog's, while takeOldest removes from the front.
 */
#include "App/UrlStack.h"

#include "Model/Helpers/StringFormSize.h"

#include <algorithm>

bool UrlStack::add(const Platform::Dictionary& params, const std::optional<std::string>& dialogUrl)
{
    const std::string url = Platform::lookup(params, "url").toString();
    const bool waiting = std::any_of(_entries.begin(), _entries.end(), [&](const Platform::Dictionary& entry) {
        return entry == params || Platform::lookup(entry, "url").toString() == url;
    });
    if (waiting || (dialogUrl && *dialogUrl == StringFormSize::stringRemovingPercentEncoding(url)))
        return false;
    _entries.push_back(params);
    return true;
}

std::optional<Platform::Dictionary> UrlStack::takeOldest()
{
    if (_entries.empty())
        return std::nullopt;
    // Moved out first, because pop_front destroys the element the reference points to.
    Platform::Dictionary oldest = std::move(_entries.front());
    _entries.pop_front();
    return oldest;
}
