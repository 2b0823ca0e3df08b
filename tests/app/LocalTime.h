#pragma once
// Moments in local time, and a week grid, for the speed-limit and scheduler tests. 13 December 2026 is a Sunday.

#include "Platform/Value.h"

#include <chrono>
#include <ctime>

namespace AppTests {

inline Platform::Date localTime(int day, int hour, int minute = 0, int month = 12, int year = 2026)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

// Days of December 2026 by weekday.
enum December2026 { sunday = 13, monday = 14, tuesday = 15, wednesday = 16, saturday = 19 };

// 7 days, Sunday first, of 24 cells {"hour", "state"} all 0.
inline Platform::Array emptyWeekGrid()
{
    Platform::Array week;
    for (int day = 0; day < 7; ++day) {
        Platform::Array cells;
        for (int hour = 0; hour < 24; ++hour)
            cells.emplace_back(Platform::Dictionary{{"hour", hour}, {"state", 0}});
        week.emplace_back(std::move(cells));
    }
    return week;
}

// Sets the cells of `weekday` (0 = Sunday) from `first` to `last` hour to `state`.
inline void setCells(Platform::Array& week, int weekday, int first, int last, int state)
{
    Platform::Array& cells = *week[size_t(weekday)].asArray();
    for (int hour = first; hour <= last; ++hour)
        (*cells[size_t(hour)].asDictionary())["state"] = state;
}

} // namespace AppTests
