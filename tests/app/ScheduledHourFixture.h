#pragma once
// Kavo's programs on a private session bus, in UTC, with every program's clock movable to a time of one Tuesday,
// and that Tuesday's hour 13 marked in the schedule.

#include "ProgramFixture.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/PropertyList.h"
#include "support/PrivateBus.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace AppTests {

class ScheduledHourFixture : public ProgramFixture {
protected:
    ScheduledHourFixture()
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
        setenv("TZ", "UTC", 1);
    }

    // Tuesday's hour 13 marked, the scheduler on in Kavo's settings and in the helper's file, as the preferences
    // leave them; new tasks wait for the schedule.
    void markTuesdayOneOClock()
    {
        WeekSchedule::States states{};
        states[2][13] = 1;
        const Platform::Value week = WeekSchedule::weekValue(states);
        defaults().setObject(Platform::Dictionary{{"StartType", 2}}, "NewTaskDefaults");
        Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
        settings[std::string(kSchedulerEnabledKey)] = true;
        settings["SpeedLimitSchedule"] = week;
        KavoSettingsSingleton::save();
        const Platform::Dictionary helperSettings{{std::string(kSchedulerEnabledKey), true},
                                                  {"SpeedLimitSchedule", week}};
        std::filesystem::create_directories(HelperSettings::pathForSaveSettings().parent_path());
        ASSERT_TRUE(Platform::writePropertyList(HelperSettings::pathForSaveSettings(), helperSettings));
    }

    // Every program started from now on reads that time of Tuesday 2026-12-15 (UTC), whatever today is.
    void moveClocksTo(std::chrono::seconds timeOfDay)
    {
        _offset =
            std::chrono::duration_cast<std::chrono::seconds>(tuesday + timeOfDay - std::chrono::system_clock::now());
        setenv("KAVO_CLOCK_OFFSET", std::to_string(_offset.count()).c_str(), 1);
    }
    // The time by the moved clock.
    std::chrono::system_clock::time_point movedNow() const { return std::chrono::system_clock::now() + _offset; }

    // Kavo's count of scheduled tasks in the helper's file.
    static Platform::Value scheduledTasksCount()
    {
        return HelperSettings::read().value_or(Platform::Dictionary{})["ScheduledTasksCount"];
    }

    static constexpr std::chrono::sys_days tuesday{std::chrono::year(2026) / 12 / 15};
    TestSupport::PrivateBus session{"session-bus"};
    std::chrono::seconds _offset{};
};

} // namespace AppTests
