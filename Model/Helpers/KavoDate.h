#pragma once
// Time-of-day helpers for the scheduled speed limit.

#include "Platform/Value.h"

namespace KavoDate {

// The date's hour, minute and second (local time) put on 1 January 2000; fractions of a second dropped.
Platform::Date dateByNeutralizingDateComponentsOfDate(Platform::Date date);

// Whether the time of day of `date` lies in the window from `start` to `end` (times of day only).
// A window within one day excludes both ends; one that crosses midnight includes both.
// No when any argument is not a date or when start and end are the same time.
bool isTimeOfDate(const Platform::Value& date, const Platform::Value& start, const Platform::Value& end);

} // namespace KavoDate
