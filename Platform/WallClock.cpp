/*
 * Gives the system time shifted by an offset from the environment, and splits a date into local
 * calendar fields. wallClockNow reads the offset on its first call and keeps it for the whole
 * process; localTime adds none itself.
 */
#include "Platform/WallClock.h"

#include "Platform/PlatformLog.h"

#include <QtCore/QDebug>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace Platform {

namespace {

std::chrono::seconds offsetFromEnvironment()
{
    const char* text = std::getenv("KAVO_CLOCK_OFFSET");
    if (!text)
        return {};
    const std::optional<std::chrono::seconds> offset = parseClockOffset(text);
    if (!offset) {
        qCWarning(kavoPlatform) << "KAVO_CLOCK_OFFSET" << text << "is no whole number of seconds; ignored";
        return {};
    }
    qCInfo(kavoPlatform) << "wall clock moved by KAVO_CLOCK_OFFSET" << offset->count() << "seconds";
    return *offset;
}

} // namespace

std::optional<std::chrono::seconds> parseClockOffset(std::string_view text)
{
    int64_t seconds = 0;
    const char* end = text.data() + text.size();
    // The whole text must be consumed: "-3600" is accepted, while "60s", "+60" and a leading blank
    // are not.
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

Date wallClockNow()
{
    // A static local is initialised once even when threads race, so the log line appears once.
    static const std::chrono::seconds offset = offsetFromEnvironment();
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) + offset;
}

LocalTime localTime(Date date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts years from 1900, and months and weekdays from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday + 1,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

} // namespace Platform
