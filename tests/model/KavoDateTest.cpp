/*
 * Checks two time-of-day helpers: one moves a date to 1 January 2000 and keeps its local time to
 * the second, the other tells whether a date's time lies in a daily window. Expected and tested
 * dates are both built by at() in local time, so the cases name the same clock times in whatever
 * zone the tests run. A window whose start is later than its end runs across midnight and counts
 * its ends as inside, unlike a window within one day.
 */
#include "Model/Helpers/KavoDate.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

Platform::Date at(int year, int month, int day, int hour, int minute, int second = 0, int millis = 0)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime() work out whether summer time applies on that day; a fixed 0
    // would shift summer dates by an hour in zones that have it.
    local.tm_isdst = -1;
    return std::chrono::time_point_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::from_time_t(std::mktime(&local))) +
           std::chrono::milliseconds(millis);
}

TEST(KavoDate, NeutralizingKeepsTheTimeOfDayOnly)
{
    EXPECT_EQ(KavoDate::dateByNeutralizingDateComponentsOfDate(at(2024, 3, 15, 13, 45, 30, 750)),
              at(2000, 1, 1, 13, 45, 30));
    EXPECT_EQ(KavoDate::dateByNeutralizingDateComponentsOfDate(at(1999, 7, 4, 0, 0, 1)), at(2000, 1, 1, 0, 0, 1));
}

TEST(KavoDate, TimeWindowWithinADayAndAcrossMidnight)
{
    struct Case {
        int startHour, startMinute, endHour, endMinute;
        int hour, minute, second, millis;
        bool inside;
    };
    const Case cases[] = {
        // 08:00 to 17:00: both ends outside.
        {8, 0, 17, 0, 8, 0, 0, 0, false},
        {8, 0, 17, 0, 8, 0, 1, 0, true},
        {8, 0, 17, 0, 12, 0, 0, 0, true},
        {8, 0, 17, 0, 16, 59, 59, 0, true},
        {8, 0, 17, 0, 17, 0, 0, 0, false},
        {8, 0, 17, 0, 17, 0, 0, 900, false}, // fractions of a second do not count
        {8, 0, 17, 0, 7, 59, 59, 0, false},
        {8, 0, 17, 0, 23, 0, 0, 0, false},
        // 22:00 to 06:00: both ends inside.
        {22, 0, 6, 0, 22, 0, 0, 0, true},
        {22, 0, 6, 0, 23, 30, 0, 0, true},
        {22, 0, 6, 0, 0, 0, 0, 0, true},
        {22, 0, 6, 0, 3, 0, 0, 0, true},
        {22, 0, 6, 0, 6, 0, 0, 0, true},
        {22, 0, 6, 0, 6, 0, 1, 0, false},
        {22, 0, 6, 0, 12, 0, 0, 0, false},
        {22, 0, 6, 0, 21, 59, 59, 0, false},
        // Equal ends: nothing is inside.
        {10, 0, 10, 0, 10, 0, 0, 0, false},
        {10, 0, 10, 0, 12, 0, 0, 0, false},
    };
    // The window's own dates and the tested day (weekdays, years) play no part.
    const int days[][3] = {{2024, 3, 11}, {2024, 3, 16}, {1999, 12, 31}, {2030, 6, 30}};
    for (const Case& c : cases) {
        // The start's date, 2021, is later than the end's, 2019, so comparing whole dates instead
        // of times would turn each window around.
        const Platform::Value start = at(2021, 6, 1, c.startHour, c.startMinute);
        const Platform::Value end = at(2019, 2, 3, c.endHour, c.endMinute);
        for (const auto& day : days) {
            const Platform::Value date = at(day[0], day[1], day[2], c.hour, c.minute, c.second, c.millis);
            EXPECT_EQ(KavoDate::isTimeOfDate(date, start, end), c.inside)
                << c.startHour << ":" << c.startMinute << "-" << c.endHour << ":" << c.endMinute << " at " << c.hour
                << ":" << c.minute << ":" << c.second << "." << c.millis << " on " << day[0] << "-" << day[1] << "-"
                << day[2];
        }
    }
}

TEST(KavoDate, MissingArgumentsAreOutside)
{
    const Platform::Value start = at(2024, 1, 1, 8, 0);
    const Platform::Value end = at(2024, 1, 1, 17, 0);
    const Platform::Value noon = at(2024, 1, 1, 12, 0);
    // With three dates the answer is true, so each false below is due to the one argument
    // replaced.
    ASSERT_TRUE(KavoDate::isTimeOfDate(noon, start, end));
    // An empty value, a text and a number: none of them counts as a date.
    const Platform::Value notDates[] = {Platform::Value(), Platform::Value("12:00"), Platform::Value(43200)};
    for (const Platform::Value& missing : notDates) {
        EXPECT_FALSE(KavoDate::isTimeOfDate(missing, start, end));
        EXPECT_FALSE(KavoDate::isTimeOfDate(noon, missing, end));
        EXPECT_FALSE(KavoDate::isTimeOfDate(noon, start, missing));
    }
}

} // namespace
