/*
 * Works out the speed limit that applies at one given moment. Both directions share limitedSpeed
 * and differ only in the keys they pass: the mode and the manual value come from the user
 * defaults, while the automatic value and its conditions come from the settings dictionary. No
 * result is kept, so a limit holds only for the `now` handed in and has to be asked for again as
 * time passes.
 */
#include "App/Speed/SpeedLimits.h"

#include "Model/Helpers/KavoDate.h"
#include "Platform/UserDefaults.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace SpeedLimits {

namespace {

struct Keys {
    std::string_view type;
    std::string_view manualValue;
    std::string_view automaticValue;
};

constexpr Keys downloadKeys{kSpeedLimitType, kBandLimitationValue, "AutoSpeedLimitationValue"};
constexpr Keys uploadKeys{kSpeedUpLimitType, kSpeedUpLimitationValue, "AutoSpeedUpLimitationValue"};

// Sunday = 0, in local time.
int weekdayFromSunday(Platform::Date date)
{
    // Floor, unlike a plain cast, rounds towards the earlier second for dates before 1970 too.
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_wday;
}

bool needLimitSpeedByAppActivity(const Platform::UserDefaults& defaults, const Platform::Dictionary& settings)
{
    // Only a stored 1 counts as activity; 0, a negative or any other number leaves this rule
    // unmet.
    return Platform::lookup(settings, "SpeedLimitAppActivity").toBool() && defaults.integerForKey(kSpeedUpDown) == 1;
}

uint32_t limitedSpeed(const Keys& keys, const Platform::UserDefaults& defaults, const Platform::Dictionary& settings,
                      Platform::Date now)
{
    switch (defaults.integerForKey(keys.type)) {
    case manual:
        return uint32_t(bytesPerSecondFromKilobytes(defaults.integerForKey(keys.manualValue)));
    case automatic:
        // One condition is enough, and both lead to the same automatic value.
        if (needLimitSpeedByAppActivity(defaults, settings) || needLimitSpeedBySchedule(settings, now))
            return uint32_t(bytesPerSecondFromKilobytes(Platform::lookup(settings, keys.automaticValue).toInt64()));
        return 0;
    default:
        return 0;
    }
}

} // namespace

int32_t bytesPerSecondFromKilobytes(int64_t kilobytes)
{
    constexpr int64_t largest = std::numeric_limits<int32_t>::max();
    if (kilobytes <= 0)
        return 0;
    // Checked before multiplying, so a huge setting cannot overflow: 2147483 still gives
    // 2147483000, while 2147484 gives the largest value, 2147483647.
    if (kilobytes > largest / 1000)
        return int32_t(largest);
    return int32_t(kilobytes * 1000);
}

bool needLimitSpeedBySchedule(const Platform::Dictionary& settings, Platform::Date now)
{
    if (!Platform::lookup(settings, "SchedulerSpeedLimitEnable").toBool())
        return false;
    const Platform::Value& start = Platform::lookup(settings, "SpeedLimitStartTime");
    const Platform::Value& stop = Platform::lookup(settings, "SpeedLimitStopTime");
    if (!KavoDate::isTimeOfDate(Platform::Value(now), start, stop))
        return false;
    // The morning part of a window across midnight belongs to the day the window began.
    const auto timeOfDay = [](Platform::Date date) { return KavoDate::dateByNeutralizingDateComponentsOfDate(date); };
    const bool morningAfter =
        timeOfDay(stop.toDate()) < timeOfDay(start.toDate()) && timeOfDay(now) <= timeOfDay(stop.toDate());
    // With a window from 22:00 to 06:00, Tuesday 02:00 gives (2 + 6) % 7 = 1, Monday's flag, while
    // Tuesday 23:00 keeps 2. Adding 6 instead of subtracting 1 keeps Sunday from going negative:
    // it becomes 6, Saturday.
    const size_t day = size_t((weekdayFromSunday(now) + (morningAfter ? 6 : 0)) % 7);
    const Platform::Array* weekDays = Platform::lookup(settings, "SpeedLimitWeekDays").asArray();
    // A missing or too short weekday list means no limit on that day.
    return weekDays && day < weekDays->size() && (*weekDays)[day].toBool();
}

uint32_t limitedDownloadSpeed(const Platform::UserDefaults& defaults, const Platform::Dictionary& settings,
                              Platform::Date now)
{
    return limitedSpeed(downloadKeys, defaults, settings, now);
}

uint32_t limitedUpLoadSpeed(const Platform::UserDefaults& defaults, const Platform::Dictionary& settings,
                            Platform::Date now)
{
    return limitedSpeed(uploadKeys, defaults, settings, now);
}

uint32_t maxDownloadSpeed(const Platform::Dictionary& settings)
{
    const Platform::Value& table = Platform::lookup(settings, "ConnectionTypeDic");
    const std::string type = Platform::lookup(settings, "ConnectionTypeKey").toString();
    // Capped before the cast, since a larger 64-bit entry would wrap round to a small speed.
    return uint32_t(std::min<uint64_t>(table[type].toUInt64(), std::numeric_limits<uint32_t>::max()));
}

} // namespace SpeedLimits
