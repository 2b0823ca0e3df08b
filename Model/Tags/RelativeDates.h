#pragma once
// The day bounds of the date conditions, in the local time zone of the Gregorian calendar: a day starts at
// 00:00, or at its first moment when a clock change skips midnight.

#include "Platform/Value.h"

#include <optional>
#include <string_view>

namespace RelativeDates {

// 00:00 of the local day holding `time`, and of the day after it.
Platform::Date startOfDay(Platform::Date time);
Platform::Date startOfNextDay(Platform::Date time);

// The earliest time a relative compare type takes, counted from `now`: "today", "this week" (the Sunday
// that starts the current week), "this mounth", "this year", and "within last" with its value
// {"number": n, "demension": "day" | "week" | "month" | "year"} (a month back from 31 March is the last
// of February). Nothing for another compare type or unit.
std::optional<Platform::Date> lowerBound(std::string_view compareType, const Platform::Value& value,
                                         Platform::Date now);

} // namespace RelativeDates
