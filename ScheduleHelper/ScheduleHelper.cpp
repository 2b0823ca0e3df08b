/*
 * Decides on each tick whether this hour calls for Kavo. The settings are read afresh, then the
 * file, the switch, the week and the time can each end the tick; what passes them marks the hour
 * as handled and goes on to the wake-up. Two remembered values carry over between ticks: the last
 * content, which limits the logging, and the last hour handled.
 */
#include "ScheduleHelper/ScheduleHelper.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/WallClock.h"
#include "ScheduleHelper/HelperFile.h"

namespace {

// A truth value is a boolean or an integer; anything else is no switch at all.
bool isOn(const Platform::Value& value)
{
    return (value.isBool() || value.isInteger()) && value.toBool();
}

} // namespace

ScheduleHelper::ScheduleHelper(World world) : _world(std::move(world)) {}

void ScheduleHelper::tick()
{
    const HelperFile file = HelperFile::read(_world.settingsFile);
    // Nothing is remembered before the first tick, so a fault present at the start is logged.
    const bool newContent = _lastContent != file.content;
    _lastContent = file.content;
    const auto refuse = [&](const std::string& fault) {
        if (newContent)
            _world.log("Kavo Schedule: " + _world.settingsFile.string() + " " + fault + "; nothing is scheduled");
    };
    if (!file.settings) {
        refuse(file.fault);
        return;
    }
    const Platform::Dictionary& settings = *file.settings;
    // A switch that is off ends the tick silently, before the week is judged.
    if (!isOn(Platform::lookup(settings, kSchedulerEnabledKey)))
        return;
    const Platform::Value& week = Platform::lookup(settings, HelperSettings::kSpeedLimitScheduleKey);
    if (const std::string fault = WeekSchedule::fault(week); !fault.empty()) {
        refuse("holds no whole week: " + fault);
        return;
    }

    const Platform::LocalTime now = Platform::localTime(_world.clock());
    const std::array<int, 4> hour{now.year, now.month, now.day, now.hour};
    if (now.minute != 0 || _lastHandled == hour)
        return;
    // Marked before the wake-up, so an hour whose wake-up fails is not tried again.
    _lastHandled = hour;
    // Weekdays count from 1 and the rows from 0: weekday 1 at 09:00 reads row 0, cell 9.
    const int64_t state = WeekSchedule::cellStates(week)[now.weekday - 1][now.hour];
    _world.log("Kavo Schedule: process scheduled tasks");
    runKavoWithScheduleState(state, settings);
}

void ScheduleHelper::runKavoWithScheduleState(int64_t state, const Platform::Dictionary& settings)
{
    const bool running = _world.isKavoRunning();
    // State 0 is no reason to start Kavo, but one that runs is still told.
    if (state == 0 && !running) {
        _world.log("Kavo is not running and not need");
        return;
    }
    if (Platform::lookup(settings, HelperSettings::kScheduledTasksCountKey).toInt64() < 1)
        return;
    if (running)
        _world.post();
    else
        _world.open("rstkp://?scheduleState=" + std::to_string(state));
}
