/*
 * Tests a stored week grid and converts it to and from a plain table of states. The strict check
 * and the lenient reader share one cell test, so they agree on which cells are sound: the check
 * stops at the first bad cell, the reader puts 0 there and goes on. The builder writes hours from
 * their positions, so its result passes the check.
 */
#include "Model/Settings/WeekSchedule.h"

#include <optional>

namespace WeekSchedule {

namespace {

// The cell's state when its dictionary is sound, nothing otherwise. An absent "state" reads 0.
std::optional<int64_t> cellState(const Platform::Value& cell, int hour)
{
    if (!cell.isDictionary())
        return std::nullopt;
    // A cell must name its own position: one at index 5 that says hour 6 is refused, which catches
    // shifted or reordered days.
    const Platform::Value& hourValue = cell["hour"];
    if (!hourValue.isInteger() || hourValue.toInt64() != hour)
        return std::nullopt;
    const Platform::Value& state = cell["state"];
    if (state.isAbsent())
        return 0;
    if (!state.isInteger())
        return std::nullopt;
    return state.toInt64();
}

std::string dayName(int day)
{
    return "day " + std::to_string(day);
}

} // namespace

std::string fault(const Platform::Value& week)
{
    const Platform::Array* days = week.asArray();
    if (!days)
        return "the week is no array";
    // The size is settled before the loop, so indexing the days below stays in range; the hours
    // get the same treatment.
    if (days->size() != kDays)
        return "the week has " + std::to_string(days->size()) + " days";
    for (int day = 0; day < kDays; ++day) {
        const Platform::Array* hours = (*days)[day].asArray();
        if (!hours)
            return dayName(day) + " is no array";
        if (hours->size() != kHours)
            return dayName(day) + " has " + std::to_string(hours->size()) + " hours";
        for (int hour = 0; hour < kHours; ++hour) {
            // Tests whether there is a state, not its value: a state of 0 is still sound.
            if (!cellState((*hours)[hour], hour))
                return dayName(day) + " position " + std::to_string(hour) + " is no sound hour " + std::to_string(hour);
        }
    }
    return {};
}

States cellStates(const Platform::Value& week)
{
    States states{};
    const Platform::Array* days = week.asArray();
    if (!days)
        return states;
    // Bounded by both the grid and the stored size: a week of 3 days fills days 0 to 2 and leaves
    // 3 to 6 at zero, and an eighth day is ignored.
    for (int day = 0; day < kDays && day < static_cast<int>(days->size()); ++day) {
        const Platform::Array* hours = (*days)[day].asArray();
        if (!hours)
            continue;
        for (int hour = 0; hour < kHours && hour < static_cast<int>(hours->size()); ++hour)
            states[day][hour] = cellState((*hours)[hour], hour).value_or(0);
    }
    return states;
}

Platform::Value weekValue(const States& states)
{
    Platform::Array days;
    for (const auto& day : states) {
        Platform::Array hours;
        for (int hour = 0; hour < kHours; ++hour)
            hours.emplace_back(Platform::Dictionary{{"hour", hour}, {"state", day[hour]}});
        days.push_back(std::move(hours));
    }
    return days;
}

} // namespace WeekSchedule
