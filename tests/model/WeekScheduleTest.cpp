// The week check: a whole week passes, every other shape is refused with its fault named, and the cell reader
// keeps the sound cells of a damaged week at their own positions, zeros elsewhere.
#include "Model/Settings/WeekSchedule.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using WeekSchedule::States;

// Day d, hour h in state (d * 24 + h) % 4, so every cell is told apart from its neighbours' positions.
States patterned()
{
    States states{};
    for (int day = 0; day < WeekSchedule::kDays; ++day)
        for (int hour = 0; hour < WeekSchedule::kHours; ++hour)
            states[day][hour] = (day * WeekSchedule::kHours + hour) % 4;
    return states;
}

// Returns a reference into the week itself, so edits through it damage the week under test. The
// array pointers are dereferenced unchecked: the week and that day must still be arrays and the
// index in range.
Platform::Array& day(Platform::Value& week, int index)
{
    return *(*week.asArray())[index].asArray();
}

// Works on top of day, with the same precondition for the hour entry, which must still be a
// dictionary.
Platform::Dictionary& cell(Platform::Value& week, int dayIndex, int hour)
{
    return *day(week, dayIndex)[hour].asDictionary();
}

TEST(WeekSchedule, ChecksTheWholeWeekAndReadsSoundCellsByPosition)
{
    // Each damage function gets an intact week of its own. The fault text also decides whether the
    // week must count as whole, and the zeroed ranges include their last hour. The boolean case
    // sits at hour 1, where true would equal the position if it were converted to a number.
    const struct {
        std::string name;
        std::function<void(Platform::Value&)> damage;
        std::string fault; // empty: a whole week
        // The cells that read 0 instead of their stored state: (day, first hour, last hour).
        std::vector<std::array<int, 3>> zeroed;
    } cases[] = {
        {"a whole week", [](Platform::Value&) {}, "", {}},
        {"absent states read 0", [](Platform::Value& w) { cell(w, 2, 7).erase("state"); }, "", {{2, 7, 7}}},
        {"other keys are kept out of the way", [](Platform::Value& w) { cell(w, 2, 7)["colour"] = "red"; }, "", {}},
        {"no array",
         [](Platform::Value& w) { w = Platform::Dictionary{}; },
         "the week is no array",
         {{0, 0, 23}, {1, 0, 23}, {2, 0, 23}, {3, 0, 23}, {4, 0, 23}, {5, 0, 23}, {6, 0, 23}}},
        {"six days", [](Platform::Value& w) { w.asArray()->pop_back(); }, "the week has 6 days", {{6, 0, 23}}},
        {"eight days", [](Platform::Value& w) { w.asArray()->push_back(day(w, 0)); }, "the week has 8 days", {}},
        {"a day that is no array",
         [](Platform::Value& w) { (*w.asArray())[3] = "Wednesday"; },
         "day 3 is no array",
         {{3, 0, 23}}},
        {"a day of hours 0-22", [](Platform::Value& w) { day(w, 4).pop_back(); }, "day 4 has 23 hours", {{4, 23, 23}}},
        {"a day missing hour 5: the later hours sit one place early",
         [](Platform::Value& w) {
             // Erasing position 5 moves hours 6 to 23 down to positions 5 to 22 and leaves 23
             // entries.
             day(w, 2).erase(day(w, 2).begin() + 5);
             // The added hour 23 brings the count back to 24, so only comparing each hour with its
             // position can find the damage. It lands at position 23 with state 71 % 4 = 3, the
             // value patterned gives that cell, which is why the zeroed range ends at 22.
             day(w, 2).push_back(Platform::Dictionary{{"hour", 23}, {"state", (2 * 24 + 23) % 4}});
         },
         "day 2 position 5 is no sound hour 5",
         {{2, 5, 22}}},
        {"an hour dictionary that is no dictionary",
         [](Platform::Value& w) { day(w, 0)[0] = 1; },
         "day 0 position 0 is no sound hour 0",
         {{0, 0, 0}}},
        {"no hour",
         [](Platform::Value& w) { cell(w, 6, 23).erase("hour"); },
         "day 6 position 23 is no sound hour 23",
         {{6, 23, 23}}},
        {"hour as text",
         [](Platform::Value& w) { cell(w, 1, 3)["hour"] = "3"; },
         "day 1 position 3 is no sound hour 3",
         {{1, 3, 3}}},
        {"hour as a boolean",
         [](Platform::Value& w) { cell(w, 1, 1)["hour"] = true; },
         "day 1 position 1 is no sound hour 1",
         {{1, 1, 1}}},
        {"state as text",
         [](Platform::Value& w) { cell(w, 5, 9)["state"] = "1"; },
         "day 5 position 9 is no sound hour 9",
         {{5, 9, 9}}},
        {"state as a real",
         [](Platform::Value& w) { cell(w, 5, 10)["state"] = 1.0; },
         "day 5 position 10 is no sound hour 10",
         {{5, 10, 10}}},
    };
    const States stored = patterned();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so damage does not carry over to the next one.
        Platform::Value week = WeekSchedule::weekValue(stored);
        c.damage(week);

        EXPECT_EQ(WeekSchedule::fault(week), c.fault);
        EXPECT_EQ(WeekSchedule::isWhole(week), c.fault.empty());

        // Starts from the stored states and clears just the listed cells, so a cell that strays to
        // another position fails too. A refused week may still read completely: with eight days
        // the extra one is ignored and nothing is zeroed.
        States expected = stored;
        for (const auto& [d, first, last] : c.zeroed)
            for (int hour = first; hour <= last; ++hour)
                expected[d][hour] = 0;
        EXPECT_EQ(WeekSchedule::cellStates(week), expected);
    }
}

TEST(WeekSchedule, StatesOutsideTheGridsOwnAreKept)
{
    // The three values sit in the first, a middle and the last cell. -7 needs a signed state and
    // 5,000,000,000 does not fit in 32 bits, so a narrower type anywhere on the way through the
    // week value would change them.
    States states{};
    states[0][0] = 3;
    states[6][23] = -7;
    states[3][12] = 5'000'000'000;
    const Platform::Value week = WeekSchedule::weekValue(states);
    EXPECT_TRUE(WeekSchedule::isWhole(week)) << WeekSchedule::fault(week);
    EXPECT_EQ(WeekSchedule::cellStates(week), states);
}

} // namespace
