/*
 * Keeps links waiting in a queue, oldest at the front, with a set of their addresses beside it so
 * that a repeat is refused without walking the queue. Both must change together, or an address
 * could be refused after its entry has gone.
 */
#include "App/Intake/UrlStack.h"

#include "App/Intake/TaskUrl.h"

namespace {

std::string urlOf(const Platform::Dictionary& entry)
{
    return Platform::lookup(entry, "url").toString();
}

} // namespace

bool UrlStack::add(const Platform::Dictionary& params, const std::optional<std::string>& dialogUrl)
{
    std::string url = urlOf(params);
    if (_waitingUrls.contains(url) || (dialogUrl && TaskUrl::storedText(*dialogUrl) == TaskUrl::storedText(url)))
        return false;
    _entries.push_back(params);
    _waitingUrls.insert(std::move(url));
    return true;
}

// Puts the link ahead of those waiting, so takeOldest returns it next.
bool UrlStack::addOldest(const Platform::Dictionary& params)
{
    std::string url = urlOf(params);
    if (_waitingUrls.contains(url))
        return false;
    _entries.push_front(params);
    _waitingUrls.insert(std::move(url));
    return true;
}

std::optional<Platform::Dictionary> UrlStack::takeOldest()
{
    if (_entries.empty())
        return std::nullopt;
    Platform::Dictionary oldest = std::move(_entries.front());
    _entries.pop_front();
    _waitingUrls.erase(urlOf(oldest));
    return oldest;
}

void UrlStack::clear()
{
    _entries.clear();
    _waitingUrls.clear();
}
