/*
 * Compares times of day by moving each date onto the same calendar day, after which ordinary date
 * comparison does the rest.
 */
#include "Model/Helpers/KavoDate.h"

#include <ctime>

namespace KavoDate {

Platform::Date dateByNeutralizingDateComponentsOfDate(Platform::Date date)
{
    // Floor rounds towards the past for dates before 1970 as well, where a plain cast would round
    // up.
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
    std::tm local{};
    localtime_r(&seconds, &local);
    std::tm neutral{};
    neutral.tm_year = 2000 - 1900;
    neutral.tm_mon = 0;
    neutral.tm_mday = 1;
    neutral.tm_hour = local.tm_hour;
    neutral.tm_min = local.tm_min;
    neutral.tm_sec = local.tm_sec;
    // Lets mktime work out daylight saving for 1 January instead of taking over the original
    // date's.
    neutral.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::from_time_t(std::mktime(&neutral)));
}

bool isTimeOfDate(const Platform::Value& date, const Platform::Value& start, const Platform::Value& end)
{
    if (!date.isDate() || !start.isDate() || !end.isDate())
        return false;
    const auto t = dateByNeutralizingDateComponentsOfDate(date.toDate());
    const auto a = dateByNeutralizingDateComponentsOfDate(start.toDate());
    const auto b = dateByNeutralizingDateComponentsOfDate(end.toDate());
    if (b > a)
        return a < t && t < b;
    // From 22:00 to 06:00 the end sorts before the start: 23:30 passes the first test, 05:00 the
    // second, and noon neither.
    if (b < a)
        return t >= a || t <= b;
    return false;
}

} // namespace KavoDate
