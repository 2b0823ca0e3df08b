#pragma once
// The local time the schedules read, the controller's and the schedule helper's alike. KAVO_CLOCK_OFFSET (signed
// seconds) moves it for every program started with it, so a process test can stand at any hour while timers
// and the engine keep real time.

#include "Platform/Value.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace Platform {

// The offset's text as signed whole seconds; nothing when it is not one.
std::optional<std::chrono::seconds> parseClockOffset(std::string_view text);

// System time plus KAVO_CLOCK_OFFSET, read once per process and logged then (an unreadable value is logged and
// ignored).
Date wallClockNow();

struct LocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0; // of the month
    int weekday = 0; // 1 = Sunday to 7 = Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The date in the Gregorian calendar and the local time zone.
LocalTime localTime(Date date);

} // namespace Platform
