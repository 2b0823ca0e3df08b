#pragma once
// The week the schedule grid edits: 7 days, Sunday first, of 24 hourly states, and its stored form, the
// "SpeedLimitSchedule" value (7 arrays of 24 {"hour", "state"} dictionaries). Reading a stored week keeps every
// cell that is sound where it stands and zeroes the rest, so a damaged week never shows another hour's state;
// writing always gives a whole week.

#include "Platform/Value.h"

#include <array>
#include <string>

class ScheduleWeek {
public:
    static constexpr int days = 7;
    static constexpr int hours = 24;

    // What reading a stored week found.
    struct Reading;

    // Every state 0.
    ScheduleWeek() = default;

    // Absent: `missing`. Otherwise each cell is the state of the dictionary at its place when that dictionary's
    // "hour" is its place and its "state" is absent (0) or a 32-bit integer; any other cell reads 0 and `fault`
    // says what was wrong first.
    static Reading read(const Platform::Value& stored);

    // day 0 is Sunday.
    int state(int day, int hour) const { return _states[day][hour]; }
    void setState(int day, int hour, int state) { _states[day][hour] = state; }

    Platform::Value value() const;

    friend bool operator==(const ScheduleWeek&, const ScheduleWeek&) = default;

private:
    std::array<std::array<int, hours>, days> _states{};
};

struct ScheduleWeek::Reading {
    ScheduleWeek week;
    bool missing = false;
    // Empty when the stored week is whole and sound.
    std::string fault;
};
