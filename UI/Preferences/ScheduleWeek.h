#pragma once
// The week the schedule grid edits: 7 days, Sunday first, of 24 hourly states, read from and written as the
// stored "SpeedLimitSchedule" value. A damaged stored week keeps its sound cells and reads 0 elsewhere, so it
// never shows another hour's state; what is written is always a whole week.

#include "Model/Settings/WeekSchedule.h"
#include "Platform/Value.h"

#include <cstdint>
#include <string>

class ScheduleWeek {
public:
    static constexpr int days = WeekSchedule::kDays;
    static constexpr int hours = WeekSchedule::kHours;

    // What reading a stored week found.
    struct Reading;

    // Every state 0.
    ScheduleWeek() = default;

    static Reading read(const Platform::Value& stored);

    // day 0 is Sunday.
    int64_t state(int day, int hour) const { return _states[day][hour]; }
    void setState(int day, int hour, int64_t state) { _states[day][hour] = state; }

    Platform::Value value() const { return WeekSchedule::weekValue(_states); }

    friend bool operator==(const ScheduleWeek&, const ScheduleWeek&) = default;

private:
    WeekSchedule::States _states{};
};

struct ScheduleWeek::Reading {
    ScheduleWeek week;
    // Nothing was stored.
    bool missing = false;
    // What is wrong with a stored week; empty when it is whole.
    std::string fault;
};
