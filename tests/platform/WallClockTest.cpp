// The schedules' wall clock: KAVO_CLOCK_OFFSET moves it (logged once), and local times break down with
// Sunday as weekday 1, in the process's time zone.
#include "Platform/WallClock.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(WallClock, ReadsTheOffsetAsSignedWholeSeconds)
{
    // The whole text has to be a number, so a leading blank, a fraction or a trailing letter gives
    // no offset. The last one has 20 digits, more than 64 bits can hold, and is refused instead of
    // being cut to the limit.
    const struct {
        std::string text;
        std::optional<std::chrono::seconds> offset;
    } cases[] = {
        {"3600", 3600s},
        {"-90061", -90061s},
        {"0", 0s},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"12x", std::nullopt},
        {" 5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Platform::parseClockOffset(c.text), c.offset);
    }
}

TEST(WallClock, TheEnvironmentsOffsetMovesEveryReadingAndIsLoggedOnce)
{
    // Static, because a message handler is a plain function pointer: the lambda may capture
    // nothing, but can still use a static variable.
    static QStringList lines;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { lines.append(text); });
    setenv("KAVO_CLOCK_OFFSET", "-90061", 1);
    for (int reading = 0; reading < 3; ++reading) {
        const auto before = std::chrono::system_clock::now();
        const Platform::Date moved = Platform::wallClockNow();
        const auto after = std::chrono::system_clock::now();
        // The reading has whole milliseconds, so it may lie just under the finer "before". Cutting
        // "before" to milliseconds as well keeps the lower bound fair; the upper bound needs no
        // such step.
        EXPECT_GE(moved + 90061s, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
        EXPECT_LE(moved + 90061s, after);
    }
    unsetenv("KAVO_CLOCK_OFFSET");
    // Put back ahead of the ASSERT, which would otherwise leave the test with this handler still
    // installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.front().contains("-90061")) << lines.front().toStdString();
}

TEST(WallClock, BreaksDownLocalTimeWithSundayFirst)
{
    // Central European time without tzdata: summer time ends 2026-10-25 at 03:00, so 02:30 comes twice.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the new TZ; the same call at the end takes it back for later
    // tests.
    tzset();
    const auto utc = [](int year, int month, int day, int hour, int minute, int second) {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(
            std::chrono::sys_days(std::chrono::year(year) / month / day) + std::chrono::hours(hour) +
            std::chrono::minutes(minute) + std::chrono::seconds(second));
    };
    const struct {
        std::string name;
        Platform::Date date;
        // The fields are year, month, day, weekday, hour, minute and second. 11:59:56 UTC on
        // Tuesday 2026-12-15 is 12:59:56 local time, one hour ahead, with weekday 3.
        Platform::LocalTime local;
    } cases[] = {
        {"a Tuesday in winter", utc(2026, 12, 15, 11, 59, 56), {2026, 12, 15, 3, 12, 59, 56}},
        {"Saturday's last second", utc(2026, 12, 19, 22, 59, 59), {2026, 12, 19, 7, 23, 59, 59}},
        {"then Sunday", utc(2026, 12, 19, 23, 0, 0), {2026, 12, 20, 1, 0, 0, 0}},
        {"02:30 in summer time", utc(2026, 10, 25, 0, 30, 0), {2026, 10, 25, 1, 2, 30, 0}},
        {"02:30 again in winter time", utc(2026, 10, 25, 1, 30, 0), {2026, 10, 25, 1, 2, 30, 0}},
    };
    // The two October moments lie an hour apart but give equal fields: 00:30 UTC plus two hours
    // and 01:30 UTC plus one hour are both 02:30.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Platform::LocalTime local = Platform::localTime(c.date);
        EXPECT_EQ(local.year, c.local.year);
        EXPECT_EQ(local.month, c.local.month);
        EXPECT_EQ(local.day, c.local.day);
        EXPECT_EQ(local.weekday, c.local.weekday);
        EXPECT_EQ(local.hour, c.local.hour);
        EXPECT_EQ(local.minute, c.local.minute);
        EXPECT_EQ(local.second, c.local.second);
    }
    unsetenv("TZ");
    tzset();
}

} // namespace
