/*
 * Filters the entries down to distinct ticked addresses: readSlice() is repeated until it returns
 * true, then take() hands the result over once.
 */
#include "App/Intake/ChosenLinks.h"

#include "Model/Helpers/FreeInSlices.h"

#include <algorithm>
#include <utility>

ChosenLinks::ChosenLinks(Platform::Array entries) : _entries(std::move(entries))
{
    _urls.reserve(_entries.size());
    _seen.reserve(_entries.size());
}

bool ChosenLinks::readSlice()
{
    // 5000 entries take three calls: 2048, 2048 and 904.
    const size_t end = std::min(_entries.size(), _read + entriesPerSlice);
    for (; _read < end; ++_read) {
        Platform::Value& entry = _entries[_read];
        const std::string* url = entry["url"].asString();
        if (url && entry["Valid"].toBool() && !_seen.contains(*url)) {
            _urls.push_back(*url);
            // Views the stored copy, since the entry's own text goes below.
            _seen.insert(_urls.back());
        }
        entry = Platform::Value();
    }
    return _read == _entries.size();
}

std::vector<std::string> ChosenLinks::take()
{
    FreeInSlices::release(std::exchange(_seen, {}));
    return std::move(_urls);
}
