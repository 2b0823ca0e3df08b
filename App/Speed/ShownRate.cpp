#include "App/Speed/ShownRate.h"

#include <algorithm>

namespace {

int64_t perSecond(int64_t bytes, ShownRate::Clock::duration span)
{
    return int64_t(double(bytes) / std::chrono::duration<double>(span).count());
}

} // namespace

int64_t ShownRate::add(Clock::time_point at, int64_t bytes)
{
    bytes = std::max<int64_t>(bytes, 0);
    if (!_reports.empty() && at < _reports.back().at)
        at = _reports.back().at;
    // Silence longer than the window is a new run: what came before says nothing of it.
    if (!_reports.empty() && at - _reports.back().at > window) {
        _reports.clear();
        _bytesAfterFirst = 0;
    }
    _reports.push_back({at, bytes});
    if (_reports.size() == 1)
        return perSecond(bytes, reportPeriod);
    _bytesAfterFirst += bytes;
    // The window begins at the latest report that still leaves it `window` long.
    while (_reports.size() > 2 && at - _reports[1].at >= window) {
        _reports.pop_front();
        _bytesAfterFirst -= _reports.front().bytes;
    }
    // Reports that reach the main thread together were still made a period apart: half a period each at least.
    const Clock::duration least = reportPeriod * int64_t(_reports.size() - 1) / 2;
    return perSecond(_bytesAfterFirst, std::max(at - _reports.front().at, least));
}
