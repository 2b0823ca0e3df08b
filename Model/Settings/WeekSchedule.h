#pragma once
// The week grid stored under "SpeedLimitSchedule": 7 day arrays, Sunday first, each of 24 hour dictionaries
// {"hour": its position, "state": integer}. Readers look cells up by position, so a week of another shape
// would run another hour's cell; the one check here serves the grid, the writers and the schedule helper.

#include "Platform/Value.h"

#include <array>
#include <cstdint>
#include <string>

namespace WeekSchedule {

inline constexpr int kDays = 7;
inline constexpr int kHours = 24;

using States = std::array<std::array<int64_t, kHours>, kDays>;

// What makes the value no whole week, naming the first fault found; empty for a whole week.
std::string fault(const Platform::Value& week);

inline bool isWhole(const Platform::Value& week)
{
    return fault(week).empty();
}

// The cells of a stored week that may be damaged: each cell that passes the check on its own (its day an
// array, its dictionary's "hour" equal to its position, its "state" absent or an integer) gives its state,
// every other cell 0.
States cellStates(const Platform::Value& week);

// A week of 168 cells, all of them in the given states.
Platform::Value weekValue(const States& states);

} // namespace WeekSchedule
