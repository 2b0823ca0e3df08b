#pragma once
// The speed limits a test stores: manual 100 KB/s, automatic 300 KB/s inside a 9:00-17:00 window on every day.

#include "HomeFixture.h"
#include "LocalTime.h"
#include "Platform/PropertyList.h"

#include <cstdint>
#include <optional>
#include <string>

namespace AppTests {

inline void storeSpeedLimits(int mode, bool window)
{
    auto& defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(mode, "SpeedLimitType");
    defaults.setObject(mode, "SpeedUpLimitType");
    defaults.setObject(100, "BandLimitationValue");
    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    settings["AutoSpeedLimitationValue"] = 300;
    settings["SchedulerSpeedLimitEnable"] = window;
    settings["SpeedLimitWeekDays"] = Platform::Array(7, true);
    settings["SpeedLimitStartTime"] = localTime(1, 9, 0, 1, 2001);
    settings["SpeedLimitStopTime"] = localTime(1, 17, 0, 1, 2001);
    KavoSettingsSingleton::save();
}

} // namespace AppTests
