// The schedule state of the present hour, from the week grid and the local clock.
#include "App/Schedule/ScheduleState.h"
#include "LocalTime.h"
#include "Model/Settings/KavoSettingsSingleton.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace AppTests {
namespace {

// Tuesday 9:00 to 11:59 at full speed; Sunday 9:00 and Saturday 9:00 download only; the rest off.
Platform::Array tuesdayGrid()
{
    // The arguments are day, first hour, last hour (included) and state. Days count from Sunday as
    // 0, so 2 is Tuesday, and 9 to 11 marks three cells.
    Platform::Array week = emptyWeekGrid();
    setCells(week, 2, 9, 11, 1);
    setCells(week, 0, 9, 9, 3);
    setCells(week, 6, 9, 9, 3);
    return week;
}

// An active cell for the present hour gives its own state. When that cell is off, the hour before
// decides: at 12:10 cell 12 is off but cell 11 holds 1, giving 0, while at 13:00 both are off,
// giving -2.
TEST(ScheduleState, PresentHourAgainstTheWeekGrid)
{
    struct Case {
        std::string name;
        Platform::Date now;
        int expected;
        std::function<void(Platform::Dictionary&)> change = nullptr;
    };
    // Turns an edit of the week into an edit of the settings, working in place on the stored
    // array. It needs the grid to be present, as it is in the settings each case starts with.
    const auto grid = [](std::function<void(Platform::Array&)> edit) {
        return [edit](Platform::Dictionary& settings) { edit(*settings["SpeedLimitSchedule"].asArray()); };
    };
    // A damaged grid gives -1 even where the present hour is intact: dropping Saturday leaves
    // Tuesday's cells alone, yet six days are refused. A day cut to 12 cells is different: at
    // 20:00 neither cell 20 nor 19 exists, and the result is -2, as for hours that are off.
    const Case cases[] = {
        {"first hour of the period", localTime(tuesday, 9, 30), 1},
        {"inside the period", localTime(tuesday, 11, 59), 1},
        {"the period has just ended", localTime(tuesday, 12, 10), 0},
        {"an hour after the end", localTime(tuesday, 13, 0), -2},
        {"before the period", localTime(tuesday, 8, 0), -2},
        {"a day without an active cell", localTime(wednesday, 10, 0), -2},
        {"Sunday is the grid's first day", localTime(sunday, 9, 0), 3},
        {"Saturday is the grid's last day", localTime(saturday, 9, 0), 3},
        {"Monday reads its own day", localTime(monday, 9, 0), -2},
        {"hour 0 looks at itself, off", localTime(tuesday, 0, 15), -2},
        {"hour 0 looks at itself, on", localTime(tuesday, 0, 15), 3,
         grid([](Platform::Array& week) { setCells(week, 2, 0, 0, 3); })},
        {"scheduling switched off", localTime(tuesday, 10, 0), 0,
         [](Platform::Dictionary& settings) { settings[std::string(kSchedulerEnabledKey)] = false; }},
        {"six days", localTime(tuesday, 10, 0), -1, grid([](Platform::Array& week) { week.pop_back(); })},
        {"no grid", localTime(tuesday, 10, 0), -1,
         [](Platform::Dictionary& settings) { settings.erase("SpeedLimitSchedule"); }},
        {"this hour's cell without a state", localTime(tuesday, 10, 0), -1, grid([](Platform::Array& week) {
             (*week[2].asArray())[10] = Platform::Dictionary{{"hour", 10}};
         })},
        {"the previous cell without a state, this one off", localTime(tuesday, 13, 0), -2,
         grid([](Platform::Array& week) {
             (*week[2].asArray())[12] = Platform::Dictionary{{"hour", 12}};
         })},
        {"a state that is not a number counts as none", localTime(tuesday, 10, 0), -1,
         grid([](Platform::Array& week) { (*(*week[2].asArray())[10].asDictionary())["state"] = "1"; })},
        {"a short day: no previous cell", localTime(tuesday, 20, 0), -2,
         grid([](Platform::Array& week) { week[2].asArray()->resize(12); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are built anew for each case, so an erased grid or a shortened day does not
        // carry over to the next.
        Platform::Dictionary settings{{std::string(kSchedulerEnabledKey), true}, {"SpeedLimitSchedule", tuesdayGrid()}};
        // Cases without an edit hold an empty function, and calling one would throw.
        if (c.change)
            c.change(settings);
        EXPECT_EQ(ScheduleState::currentScheduleState(settings, c.now), c.expected);
    }
}

} // namespace
} // namespace AppTests
