/*
 * Runs a ScheduleHelper inside the test process, with its surroundings replaced by the fixture's
 * members. The callbacks given to it read the clock and the running flag, and record posts, opened
 * URLs and told lines. A test writes the settings file, sets the time, calls tick() on the helper
 * and looks at the records. Nothing here clears the records between ticks, so a test with several
 * cases does that itself.
 */
#pragma once
// The helper's decision under a fake clock, a running flag and recorded wake-ups, reading a real file in a
// scratch folder; local time is UTC unless a test names another zone.

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/PropertyList.h"
#include "ScheduleHelper/ScheduleHelper.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

class HelperFixture : public ::testing::Test {
protected:
    HelperFixture()
    {
        setZone("UTC");
        // The callbacks capture the fixture, so a change to now or running is seen at the next
        // call without building the helper again.
        helper = std::make_unique<ScheduleHelper>(
            ScheduleHelper::World{file, [this] { return now; }, [this] { return running; }, [this] { ++posts; },
                                  [this](const std::string& url) { opened.push_back(url); },
                                  [this](const std::string& line) { lines.push_back(line); }});
    }
    ~HelperFixture() override { setZone(nullptr); }

    static void setZone(const char* zone)
    {
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has read; tzset makes it read TZ again.
        tzset();
    }

    // The fields are taken as UTC whatever zone is set, so under another zone the hour given is
    // not the local hour.
    static Platform::Date at(int year, int month, int day, int hour, int minute, int second, int millisecond = 0)
    {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(
            std::chrono::sys_days(std::chrono::year(year) / month / day) + std::chrono::hours(hour) +
            std::chrono::minutes(minute) + std::chrono::seconds(second) + std::chrono::milliseconds(millisecond));
    }

    // Scheduler on, two scheduled tasks, the given cells (day from Sunday = 0, hour, state) set, zeros elsewhere.
    struct Cell {
        int day, hour;
        int64_t state;
    };
    static Platform::Dictionary settings(const std::vector<Cell>& cells)
    {
        // The braces set all cells to zero before the given ones are written; day and hour are
        // used directly as indexes.
        WeekSchedule::States states{};
        for (const Cell& cell : cells)
            states[cell.day][cell.hour] = cell.state;
        return {{std::string(kSchedulerEnabledKey), true},
                {"SpeedLimitSchedule", WeekSchedule::weekValue(states)},
                {"ScheduledTasksCount", 2}};
    }

    void write(const Platform::Dictionary& dictionary) { writeBytes(*Platform::propertyListXML(dictionary)); }
    void writeBytes(const std::string& bytes) { folder.writeFile("RVHelperSettings.plist", bytes); }

    // Adds both ways of waking, so a check for zero covers a running Kavo and one that is not.
    int wakeUps() const { return posts + int(opened.size()); }

    TestSupport::TempDir folder{"schedule-helper"};
    // Initialized from folder, which must stay declared above it.
    const std::filesystem::path file = folder.pathOf("RVHelperSettings.plist");
    Platform::Date now;
    bool running = false;
    int posts = 0;
    std::vector<std::string> opened;
    std::vector<std::string> lines;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<ScheduleHelper> helper;
};
