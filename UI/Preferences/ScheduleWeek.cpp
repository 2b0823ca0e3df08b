/*
 * An absent value gives a week of zeros flagged missing; otherwise fault and states are read
 * separately, so a damaged week still fills the grid.
 */
#include "UI/Preferences/ScheduleWeek.h"

ScheduleWeek::Reading ScheduleWeek::read(const Platform::Value& stored)
{
    Reading reading;
    if (stored.isAbsent()) {
        reading.missing = true;
        return reading;
    }
    reading.fault = WeekSchedule::fault(stored);
    reading.week._states = WeekSchedule::cellStates(stored);
    return reading;
}
