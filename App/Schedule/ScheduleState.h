#pragma once
// The hourly scheduler's state for the present hour, from the week grid: 7 days, Sunday first, each 24 cells
// {"hour", "state"} with 0 off, 1 full speed, 2 seeding only, 3 download only.

#include "Platform/Value.h"

namespace ScheduleState {

// The answers besides a cell's own state.
inline constexpr int schedulingOff = 0; // also: a scheduled period has just ended
inline constexpr int invalidGrid = -1; // fewer than 7 days, or this hour's cell has no state
inline constexpr int nothingToDo = -2;

inline constexpr int fullSpeed = 1;
inline constexpr int seedingOnly = 2;
inline constexpr int downloadOnly = 3;

// The state at `now`, in local time.
int currentScheduleState(const Platform::Dictionary& settings, Platform::Date now);

} // namespace ScheduleState
