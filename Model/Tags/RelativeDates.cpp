/*
 * Turns a date condition into the moment it starts from. A time is reduced to its local calendar
 * day, the day is moved by calendar steps, and its first moment is converted back to milliseconds
 * since the epoch.
 */
#include "Model/Tags/RelativeDates.h"

#include <QtCore/QDateTime>

using Platform::Date;
using Platform::Value;

namespace {

QDate localDay(Date time)
{
    return QDateTime::fromMSecsSinceEpoch(time.time_since_epoch().count()).date();
}

Date dateOf(const QDateTime& time)
{
    return Date(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// Further back than this no calendar reaches; it also keeps the arithmetic below from overflowing.
constexpr qint64 kMostUnitsBack = 1'000'000;

// Today moved back n units; an unknown unit gives nothing.
std::optional<QDate> movedBack(const QDate& today, qint64 n, const std::string& unit)
{
    // Checked before the casts to int and the multiplication by 7 below. A negative n within the
    // range moves forward: -3 days is three days ahead.
    if (n > kMostUnitsBack || n < -kMostUnitsBack)
        return std::nullopt;
    if (unit == "day")
        return today.addDays(-n);
    if (unit == "week")
        return today.addDays(-7 * n);
    if (unit == "month")
        return today.addMonths(-static_cast<int>(n));
    if (unit == "year")
        return today.addYears(-static_cast<int>(n));
    return std::nullopt;
}

} // namespace

Date RelativeDates::startOfDay(Date time)
{
    return dateOf(localDay(time).startOfDay());
}

Date RelativeDates::startOfNextDay(Date time)
{
    // Steps the calendar day rather than adding 24 hours, as a day with a clock change may last 23
    // or 25.
    return dateOf(localDay(time).addDays(1).startOfDay());
}

std::optional<Date> RelativeDates::lowerBound(std::string_view compareType, const Value& value, Date now)
{
    const QDate today = localDay(now);
    std::optional<QDate> day;
    // For "this week", a Wednesday (3) goes back three days to Sunday, while a Sunday (7 % 7 = 0)
    // stays where it is.
    if (compareType == "today")
        day = today;
    else if (compareType == "this week")
        day = today.addDays(-(today.dayOfWeek() % 7)); // Qt counts Monday 1 ... Sunday 7
    else if (compareType == "this mounth")
        day = QDate(today.year(), today.month(), 1);
    else if (compareType == "this year")
        day = QDate(today.year(), 1, 1);
    else if (compareType == "within last" && value.isDictionary() && value["number"].isNumber())
        day = movedBack(today, value["number"].toInt64(), value["demension"].toString());
    if (!day || !day->isValid())
        return std::nullopt;
    return dateOf(day->startOfDay());
}
