/*
 * Builds log lines in memory and renders them as text. Optional numbers sit in plain fields beside
 * one byte of presence bits, so a reader has to test the bit before trusting the field. The longer
 * constructor delegates to the shorter one, then fills in state and error code.
 */
#include "Model/Records/KavoLogItem.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

Platform::Date now()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// "[%H:%M:%S.%F]": 14 characters, milliseconds in the last three digits.
std::string timeText(Platform::Date time)
{
    const auto sinceEpoch = time.time_since_epoch();
    // Flooring keeps the remainder within 0 to 999 even before the epoch: -1 ms gives second -1
    // and 999 ms, where truncation would give a negative remainder.
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = (sinceEpoch - seconds).count();
    const std::time_t t = std::time_t(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d]", local.tm_hour, local.tm_min, local.tm_sec,
                  int(millis));
    return text;
}

} // namespace

KavoLogItem::KavoLogItem(std::string message, int type, bool dateNeed)
    : _message(std::move(message)), _type(type)
{
    if (dateNeed)
        setTime(now());
}

KavoLogItem::KavoLogItem(std::string message, int type, bool dateNeed, std::optional<int64_t> state,
                         std::optional<int64_t> errCode)
    : KavoLogItem(std::move(message), type, dateNeed)
{
    setState(state);
    setErrCode(errCode);
}

std::optional<Platform::Date> KavoLogItem::time() const
{
    if (!(_present & hasTime))
        return std::nullopt;
    return Platform::Date(std::chrono::milliseconds(_time));
}

void KavoLogItem::setTime(std::optional<Platform::Date> time)
{
    _time = time ? time->time_since_epoch().count() : 0;
    // The bit, not the number, tells whether a time exists, so the epoch itself (0) remains a
    // valid time. With bits 5 set, adding hasTime (8) gives 13, and clearing it gives 5 again.
    _present = uint8_t(time ? _present | hasTime : _present & ~hasTime);
}

std::string KavoLogItem::textLine() const
{
    const std::optional<Platform::Date> when = time();
    const std::string stamp = when ? timeText(*when) : std::string(14, ' ');
    const int64_t connection = order().value_or(0);
    const std::string thread = connection == -1 ? std::string("main") : std::to_string(connection);
    return stamp + " Thread " + thread + " : " + _message + "\r\n";
}
