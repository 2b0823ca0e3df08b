// The global limit the speed settings ask for at a given local time, and the KB/s to bytes conversion.
#include "App/Speed/SpeedLimits.h"
#include "LocalTime.h"
#include "Platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace AppTests {
namespace {

constexpr int32_t largestLimit = std::numeric_limits<int32_t>::max();

TEST(SpeedLimits, KilobytesBecomeBytesWithoutWrapping)
{
    const struct {
        int64_t kilobytes;
        int32_t bytes;
    } cases[] = {
        {0, 0},
        {-5, 0},
        {100, 100000},
        {2147483, 2147483000},
        {2147484, largestLimit},
        // × 1000 in 32 bits would wrap to 704 bytes per second.
        {4294968, largestLimit},
        {std::numeric_limits<int64_t>::max(), largestLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        EXPECT_EQ(SpeedLimits::bytesPerSecondFromKilobytes(c.kilobytes), c.bytes);
    }
}

class SpeedLimitsTest : public ::testing::Test {
protected:
    TestSupport::TempDir home{"speed"};
    Platform::UserDefaults defaults{home.pathOf("defaults.plist")};
};

TEST_F(SpeedLimitsTest, DownloadLimitByModeRulesWindowAndWeekday)
{
    enum Days { tuesdayOnly, mondayOnly, sundayOnly, saturdayOnly, everyDay };
    struct Case {
        std::string name;
        int mode;
        bool appRule = false;
        int speedUpDown = 0;
        bool window = false;
        Days days = everyDay;
        int startHour = 9, stopHour = 17;
        Platform::Date now = localTime(tuesday, 10);
        uint32_t expected = 0;
    };
    const Case cases[] = {
        {"unlimited, whatever the rules say", 0, true, 1, true, everyDay, 9, 17, localTime(tuesday, 10), 0},
        {"manual", 1, false, 0, false, everyDay, 9, 17, localTime(tuesday, 10), 100000},
        {"manual ignores the window", 1, false, 0, true, everyDay, 9, 17, localTime(tuesday, 20), 100000},
        {"an unknown mode", 3, true, 1, true, everyDay, 9, 17, localTime(tuesday, 10), 0},
        {"automatic, activity rule asking", 2, true, 1, false, everyDay, 9, 17, localTime(tuesday, 20), 300000},
        {"automatic, activity rule not asking", 2, true, 0, false, everyDay, 9, 17, localTime(tuesday, 10), 0},
        {"automatic, asking without the rule", 2, false, 1, false, everyDay, 9, 17, localTime(tuesday, 10), 0},
        {"automatic, inside the window", 2, false, 0, true, tuesdayOnly, 9, 17, localTime(tuesday, 10), 300000},
        {"automatic, window off", 2, false, 0, false, tuesdayOnly, 9, 17, localTime(tuesday, 10), 0},
        {"automatic, after the window", 2, false, 0, true, tuesdayOnly, 9, 17, localTime(tuesday, 18), 0},
        {"automatic, today switched off", 2, false, 0, true, mondayOnly, 9, 17, localTime(tuesday, 10), 0},
        {"automatic, Monday's flag on Monday", 2, false, 0, true, mondayOnly, 9, 17, localTime(monday, 10), 300000},
        {"automatic, Sunday is the first flag", 2, false, 0, true, sundayOnly, 9, 17, localTime(sunday, 10), 300000},
        {"automatic, Saturday is the last flag", 2, false, 0, true, saturdayOnly, 9, 17, localTime(saturday, 10),
         300000},
        {"window across midnight, at night", 2, false, 0, true, everyDay, 22, 6, localTime(wednesday, 3), 300000},
        {"window across midnight, at noon", 2, false, 0, true, everyDay, 22, 6, localTime(wednesday, 12), 0},
        // The morning belongs to the day the window began.
        {"Tuesday's window on Tuesday evening", 2, false, 0, true, tuesdayOnly, 22, 6, localTime(tuesday, 23), 300000},
        {"Tuesday's window on Wednesday morning", 2, false, 0, true, tuesdayOnly, 22, 6, localTime(wednesday, 3),
         300000},
        {"Monday's window is over on Tuesday morning", 2, false, 0, true, tuesdayOnly, 22, 6, localTime(tuesday, 3), 0},
        {"Saturday's window on Sunday morning", 2, false, 0, true, saturdayOnly, 22, 6, localTime(sunday, 5), 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setObject(c.mode, "SpeedLimitType");
        defaults.setObject(100, "BandLimitationValue");
        defaults.setObject(c.speedUpDown, "SpeedUpDown");
        Platform::Array days(7, false);
        switch (c.days) {
        case tuesdayOnly:
            days[2] = true;
            break;
        case mondayOnly:
            days[1] = true;
            break;
        case sundayOnly:
            days[0] = true;
            break;
        case saturdayOnly:
            days[6] = true;
            break;
        case everyDay:
            days = Platform::Array(7, true);
            break;
        }
        const Platform::Dictionary settings{
            {"AutoSpeedLimitationValue", 300},
            {"SpeedLimitAppActivity", c.appRule},
            {"SchedulerSpeedLimitEnable", c.window},
            {"SpeedLimitWeekDays", days},
            // Only the time of day counts.
            {"SpeedLimitStartTime", localTime(1, c.startHour, 0, 1, 2001)},
            {"SpeedLimitStopTime", localTime(1, c.stopHour, 0, 1, 2001)},
        };
        EXPECT_EQ(SpeedLimits::limitedDownloadSpeed(defaults, settings, c.now), c.expected);
    }
}

TEST_F(SpeedLimitsTest, UploadLimitReadsItsOwnKeys)
{
    defaults.setObject(0, "SpeedLimitType");
    defaults.setObject(1, "SpeedUpLimitType");
    defaults.setObject(100, "BandLimitationValue");
    defaults.setObject(5, "SpeedUpLimitationValue");
    const Platform::Dictionary settings{{"AutoSpeedUpLimitationValue", 7}};
    EXPECT_EQ(SpeedLimits::limitedUpLoadSpeed(defaults, settings, localTime(tuesday, 10)), 5000u);
    EXPECT_EQ(SpeedLimits::limitedDownloadSpeed(defaults, settings, localTime(tuesday, 10)), 0u);
    defaults.setObject(2, "SpeedUpLimitType");
    defaults.setObject(1, "SpeedUpDown");
    EXPECT_EQ(SpeedLimits::limitedUpLoadSpeed(defaults,
                                              {{"AutoSpeedUpLimitationValue", 7}, {"SpeedLimitAppActivity", true}},
                                              localTime(tuesday, 10)),
              7000u);
}

TEST(SpeedLimits, MaxDownloadSpeedIsTheConnectionTypesEntry)
{
    const Platform::Dictionary table{{"256k Cable/DSL", 32000}, {"Other", 100000000}};
    EXPECT_EQ(SpeedLimits::maxDownloadSpeed({{"ConnectionTypeDic", table}, {"ConnectionTypeKey", "Other"}}),
              100000000u);
    EXPECT_EQ(SpeedLimits::maxDownloadSpeed({{"ConnectionTypeDic", table}, {"ConnectionTypeKey", "None"}}), 0u);
    EXPECT_EQ(SpeedLimits::maxDownloadSpeed({}), 0u);
}

} // namespace
} // namespace AppTests
