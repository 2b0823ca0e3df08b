/*
 * Pairs a list, which keeps the order, with a map from uid to list node, so a job leaves the
 * middle without a search.
 */
#include "App/Session/StoppingJobs.h"

void StoppingJobs::add(uint32_t uid)
{
    if (_places.contains(uid))
        return;
    _places.emplace(uid, _order.insert(_order.end(), uid));
}

void StoppingJobs::remove(uint32_t uid)
{
    const auto place = _places.find(uid);
    if (place == _places.end())
        return;
    // The list node goes first, while the map entry still holds its iterator.
    _order.erase(place->second);
    _places.erase(place);
}

void StoppingJobs::clear()
{
    _order.clear();
    _places.clear();
}

std::vector<uint32_t> StoppingJobs::uids() const
{
    return {_order.begin(), _order.end()};
}
