#include "UI/Preferences/ScheduleWeek.h"

#include <cstdint>
#include <limits>

namespace {

using Platform::Value;

// The cell's state when the dictionary at this place is sound; otherwise the fault, kept if it is the first.
bool readCell(const Value& entry, int hour, int* state, std::string* fault, const std::string& where)
{
    const auto note = [&](const char* what) {
        if (fault->empty())
            *fault = where + ": " + what;
        return false;
    };
    if (!entry.isDictionary())
        return note("not a dictionary");
    const Value& storedHour = entry["hour"];
    if (!storedHour.isInteger() || storedHour.toInt64() != hour)
        return note("\"hour\" is not its place");
    const Value& storedState = entry["state"];
    if (storedState.isAbsent()) {
        *state = 0;
        return true;
    }
    // Integers beyond 64 bits clamp, so they fail the range too.
    const int64_t number = storedState.toInt64();
    if (!storedState.isInteger() || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return note("\"state\" is not a 32-bit integer");
    *state = int(number);
    return true;
}

} // namespace

ScheduleWeek::Reading ScheduleWeek::read(const Platform::Value& stored)
{
    Reading reading;
    if (stored.isAbsent()) {
        reading.missing = true;
        return reading;
    }
    const Platform::Array* storedDays = stored.asArray();
    if (!storedDays) {
        reading.fault = "not an array of days";
        return reading;
    }
    if (storedDays->size() != days)
        reading.fault = std::to_string(storedDays->size()) + " days";
    for (int day = 0; day < days && day < int(storedDays->size()); ++day) {
        const std::string where = "day " + std::to_string(day);
        const Platform::Array* storedHours = (*storedDays)[day].asArray();
        if (!storedHours) {
            if (reading.fault.empty())
                reading.fault = where + ": not an array of hours";
            continue;
        }
        if (storedHours->size() != hours && reading.fault.empty())
            reading.fault = where + ": " + std::to_string(storedHours->size()) + " hours";
        for (int hour = 0; hour < hours && hour < int(storedHours->size()); ++hour) {
            int state = 0;
            if (readCell((*storedHours)[hour], hour, &state, &reading.fault, where + " hour " + std::to_string(hour)))
                reading.week._states[day][hour] = state;
        }
    }
    return reading;
}

Platform::Value ScheduleWeek::value() const
{
    Platform::Array week;
    for (const auto& dayStates : _states) {
        Platform::Array day;
        for (int hour = 0; hour < hours; ++hour) {
            Platform::Dictionary cell;
            cell["hour"] = hour;
            cell["state"] = dayStates[hour];
            day.emplace_back(std::move(cell));
        }
        week.emplace_back(std::move(day));
    }
    return week;
}
