// When and how the helper wakes Kavo: the decision at an hour, each marked hour once however the one-second
// ticks fall, and the week's own column for the local weekday.
#include "HelperFixture.h"

#include <algorithm>
#include <optional>

namespace {

// Tuesday 2026-12-15.
constexpr int tuesday = 2;

// Each case writes its own settings, runs a single tick at a marked Tuesday 14:00 and checks three
// results together: messages posted, addresses opened and the log line. A case that wakes Kavo the
// wrong way therefore fails even if the number of wake-ups is right.
TEST_F(HelperFixture, DecidesHowToWakeKavoAtAMarkedHour)
{
    const auto base = [](int64_t state) { return settings({{tuesday, 14, state}}); };
    // Takes the dictionary by value, so a case edits its own copy. An absent value, written `{}`
    // below, erases the key instead of storing an empty entry; the last case relies on this to
    // remove the real switch before adding the lookalike key.
    const auto with = [](Platform::Dictionary dictionary, std::string_view key, Platform::Value value) {
        if (value.isAbsent())
            dictionary.erase(std::string(key));
        else
            dictionary[std::string(key)] = std::move(value);
        return dictionary;
    };
    // Taken from the constant and not typed out, because the plain spelling "SchedulerEnabled" is
    // a different key, as the last case shows.
    const std::string enabled(kSchedulerEnabledKey);
    const std::string notNeeded = "Kavo is not running and not need";
    const struct {
        std::string name;
        Platform::Dictionary settings;
        bool running;
        int posts;
        // nullopt becomes an empty list in the check below, so it demands that nothing was opened,
        // and a value demands exactly one opening.
        std::optional<std::string> opened;
        // Expected for state 0 while Kavo is not running, with or without tasks. State 1 with no
        // task leaves the line out.
        bool notNeededLine;
    } cases[] = {
        {"running, state 0: Kavo works out the hour itself", base(0), true, 1, std::nullopt, false},
        {"not running, state 3: the address starts it", base(3), false, 0, "rstkp://?scheduleState=3", false},
        {"not running, state 0", base(0), false, 0, std::nullopt, true},
        {"not running, state 0, no task", with(base(0), "ScheduledTasksCount", 0), false, 0, std::nullopt, true},
        {"running, the task count absent", with(base(1), "ScheduledTasksCount", {}), true, 0, std::nullopt, false},
        {"not running, no task", with(base(1), "ScheduledTasksCount", 0), false, 0, std::nullopt, false},
        {"the switch as the integer 1", with(base(1), enabled, 1), true, 1, std::nullopt, false},
        {"the switch off", with(base(1), enabled, false), true, 0, std::nullopt, false},
        {"the switch absent", with(base(1), enabled, {}), true, 0, std::nullopt, false},
        {"the switch as text", with(base(1), enabled, "1"), true, 0, std::nullopt, false},
        {"the switch under a Latin c only", with(with(base(1), enabled, {}), "SchedulerEnabled", true), true, 0,
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same helper and recorders serve all the cases, so what an earlier case recorded must
        // go before the tick.
        posts = 0;
        opened.clear();
        lines.clear();
        running = c.running;
        write(c.settings);
        // A new hour for each case, so that none is already handled.
        now = at(2026, 12, 15, 14, 0, 0) + std::chrono::days(7 * (&c - cases));

        // Moving by whole weeks keeps the date a Tuesday, so the one marked cell still applies:
        // case 0 ticks on 15 December 2026, case 3 on 5 January 2027.
        helper->tick();

        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(opened, c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});
        EXPECT_EQ(std::count(lines.begin(), lines.end(), notNeeded), c.notNeededLine ? 1 : 0);
    }
}

// A mark fires at the first tick within minute 0, not just at second 0: 13:00:01.030 raises the
// count to 1, while 13:01:00 is too late if no tick came before it. The helper lives through all
// the cases, so a new case should not start in the hour the previous one handled last.
TEST_F(HelperFixture, EachMarkedHourFiresOnceHoweverTheTicksFall)
{
    struct Tick {
        Platform::Date when;
        int wakeUps; // so far
    };
    const struct {
        std::string name;
        const char* zone;
        std::vector<Cell> cells;
        std::vector<Tick> ticks;
    } cases[] = {
        {"second 0 skipped, then two ticks in one second",
         "UTC",
         {{tuesday, 13, 1}, {tuesday, 14, 1}},
         {{at(2026, 12, 15, 12, 59, 59, 980), 0},
          {at(2026, 12, 15, 13, 0, 1, 30), 1},
          {at(2026, 12, 15, 13, 0, 1, 990), 1},
          {at(2026, 12, 15, 13, 0, 3), 1},
          {at(2026, 12, 15, 13, 59, 59), 1},
          {at(2026, 12, 15, 14, 0, 0), 2},
          {at(2026, 12, 15, 14, 0, 0, 900), 2},
          {at(2026, 12, 15, 14, 1, 0), 2}}},
        {"minute 0 missed altogether: the hour passes",
         "UTC",
         {{tuesday, 13, 1}},
         {{at(2026, 12, 15, 12, 59, 59), 0}, {at(2026, 12, 15, 13, 1, 0), 0}}},
        {"the hour summer time repeats fires once",
         "CET-1CEST,M3.5.0,M10.5.0/3",
         {{0, 2, 1}},
         {{at(2026, 10, 25, 0, 0, 0), 1},
          {at(2026, 10, 25, 0, 0, 5), 1},
          {at(2026, 10, 25, 1, 0, 0), 1},
          {at(2026, 10, 25, 2, 0, 0), 1}}},
        {"Saturday 23:59 to Sunday reads column 0",
         "UTC",
         {{6, 23, 0}, {0, 0, 1}},
         {{at(2026, 12, 19, 23, 0, 0), 0}, {at(2026, 12, 19, 23, 59, 59), 0}, {at(2026, 12, 20, 0, 0, 0), 1}}},
        // The handled hour is known by its date: the same hour of another day is another hour.
        {"the same hour the next day, past midnight",
         "UTC",
         {{tuesday, 13, 1}, {tuesday + 1, 13, 1}},
         {{at(2026, 12, 15, 13, 0, 0), 1}, {at(2026, 12, 15, 23, 59, 59), 1}, {at(2026, 12, 16, 13, 0, 0), 2}}},
        {"the same hour a week later",
         "UTC",
         {{tuesday, 14, 1}},
         {{at(2026, 12, 15, 14, 0, 0), 1}, {at(2026, 12, 22, 14, 0, 0), 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ticks are UTC instants and cells are local hours. In the summer time case 00:00 UTC is
        // 02:00 local and fires; 01:00 UTC is 02:00 local again and must not.
        setZone(c.zone);
        // The expected counts start from 0 in each case.
        opened.clear();
        write(settings(c.cells));
        for (size_t index = 0; index < c.ticks.size(); ++index) {
            const Tick& tick = c.ticks[index];
            SCOPED_TRACE("tick " + std::to_string(index));
            now = tick.when;
            helper->tick();
            EXPECT_EQ(wakeUps(), tick.wakeUps);
        }
    }
}

TEST_F(HelperFixture, TheLocalWeekdaysColumnGivesTheState)
{
    // Each day's hour 9 holds its own state, so the address names the column read.
    std::vector<Cell> cells;
    // Columns run from 0 for Sunday to 6 for Saturday, so the states run from 10 to 16.
    for (int day = 0; day < 7; ++day)
        cells.push_back({day, 9, 10 + day});
    write(settings(cells));
    // Sunday and Saturday are the two ends of the week, where a wrong first day shows: numbering
    // from Monday would read column 6 on Sunday and open state 16 instead of 10.
    const struct {
        std::string name;
        Platform::Date when;
        std::string address;
    } cases[] = {
        {"Sunday", at(2026, 12, 13, 9, 0, 0), "rstkp://?scheduleState=10"},
        {"Monday", at(2026, 12, 14, 9, 0, 0), "rstkp://?scheduleState=11"},
        {"Saturday", at(2026, 12, 19, 9, 0, 0), "rstkp://?scheduleState=16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        now = c.when;
        helper->tick();
        // Comparing the whole list also catches a second opening in the same tick.
        EXPECT_EQ(opened, std::vector<std::string>{c.address});
    }
}

} // namespace
