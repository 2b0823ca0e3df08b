#include "App/Schedule/ScheduleState.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"

#include <ctime>
#include <optional>

namespace ScheduleState {

namespace {

// A cell's state; none when the cell is missing or holds no number under "state".
std::optional<int64_t> cellState(const Platform::Array& day, size_t hour)
{
    if (hour >= day.size())
        return std::nullopt;
    const Platform::Value& state = day[hour]["state"];
    if (!state.isNumber())
        return std::nullopt;
    return state.toInt64();
}

} // namespace

int currentScheduleState(const Platform::Dictionary& settings, Platform::Date now)
{
    if (!Platform::lookup(settings, kSchedulerEnabledKey).toBool())
        return schedulingOff;
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    std::tm local{};
    localtime_r(&seconds, &local);
    const size_t hour = size_t(local.tm_hour);
    const size_t dayIndex = size_t(local.tm_wday); // Sunday = 0, as the grid is laid out

    const Platform::Array* grid = Platform::lookup(settings, HelperSettings::kSpeedLimitScheduleKey).asArray();
    if (!grid || grid->size() < 7)
        return invalidGrid;
    const Platform::Array day = (*grid)[dayIndex].toArray();
    bool any = false;
    for (size_t cell = 0; cell < day.size(); ++cell)
        any = any || cellState(day, cell).value_or(0) > 0;
    const int current = int(cellState(day, hour).value_or(invalidGrid));
    if (!any)
        return nothingToDo;
    // Hour 0 looks at itself: the day before is not consulted.
    const size_t previousHour = hour == 0 ? 0 : hour - 1;
    if (previousHour >= day.size())
        return nothingToDo;
    const std::optional<int64_t> previous = cellState(day, previousHour);
    if (!previous || *previous == 0)
        return current != 0 ? current : nothingToDo;
    return current;
}

} // namespace ScheduleState
