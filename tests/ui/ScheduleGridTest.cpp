// The week grid on its own: how it reads the stored week (missing, sound, damaged), its layout and labels in two
// languages, a press and a drag, the colours it draws, the disabled state, and the one store a burst of changes
// makes a second after the last.
#include "support/ui/UiFixture.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/UserDefaults.h"
#include "UI/Preferences/SKScheduleGridItemView.h"
#include "UI/Preferences/SKScheduleGridView.h"
#include "UI/Preferences/ScheduleWeek.h"
#include "app/FakeKeyring.h"
#include "app/LogCapture.h"
#include "model/ValuePrinter.h"
#include "support/TempDir.h"

#include <QtCore/QLocale>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace UiTest;
using Platform::Array;
using Platform::Dictionary;
using Platform::Value;

namespace {

// A stored week whose every cell holds `state` (absent: no "state" key).
Array uniformWeek(Value state)
{
    Array week;
    for (int day = 0; day < 7; ++day) {
        Array hours;
        for (int hour = 0; hour < 24; ++hour) {
            Dictionary cell;
            cell["hour"] = hour;
            if (!state.isAbsent())
                cell["state"] = state;
            hours.emplace_back(std::move(cell));
        }
        week.emplace_back(std::move(hours));
    }
    return week;
}

// The cells of days first to last from hour `from` to 23.
std::vector<std::pair<int, int>> cellsOf(int firstDay, int lastDay, int from)
{
    std::vector<std::pair<int, int>> cells;
    for (int day = firstDay; day <= lastDay; ++day)
        for (int hour = from; hour < 24; ++hour)
            cells.emplace_back(day, hour);
    return cells;
}

// Returns a reference into the week passed in, so an assignment through it changes that week in
// place. The day must be an array and the cell a dictionary, as both results are dereferenced
// unchecked; damage that replaces either has to come after the last call for that cell.
Value& storedCell(Array& week, int day, int hour)
{
    return (*(*week[day].asArray())[hour].asDictionary())["state"];
}

// Gives each test its own settings file and a fake keyring. A test stores a week, builds the grid
// on it, sends mouse events to the grid and then compares three views of the result: the items'
// states, the grid's week and the stored setting.
class ScheduleGridTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
    }
    void TearDown() override
    {
        // The grid goes first because destroying it stores a change that is still waiting. Once
        // the standard defaults are back in place below, that change would end up in them instead
        // of in this test's file.
        grid.reset();
        // The default locale is shared by the whole process, and the layout test changes it.
        QLocale::setDefault(QLocale::c());
        KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), keyring);
        UiFixture::TearDown();
    }

    static void store(Value week) { KavoSettingsSingleton::setSettingObject(std::move(week), "SpeedLimitSchedule"); }
    static Value stored()
    {
        return Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "SpeedLimitSchedule");
    }

    // A 400 x 250 grid, enabled unless asked.
    SKScheduleGridView& makeGrid(bool enabled = true)
    {
        // The new grid is built before the old one is released, so a test that makes several
        // resets the old one itself. Otherwise the old grid's waiting change could be stored after
        // the new grid has read its week.
        grid = std::make_unique<SKScheduleGridView>(QRect(0, 0, 400, 250));
        // Connected after construction, which is early enough even for a missing week: its zeros
        // are stored a second later, not in the constructor.
        QObject::connect(grid.get(), &SKScheduleGridView::scheduleChanged, [this](const Value& week) {
            notices.push_back({{"week", week}});
        });
        grid->setEnabled(enabled);
        return *grid;
    }
    // Items run day by day, 24 to a day: day 2, hour 6 is item 2 * 24 + 6 = 54.
    SKScheduleGridItemView* cell(int day, int hour) const { return grid->items()[day * 24 + hour]; }
    QPoint centre(int day, int hour) const { return cell(day, hour)->geometry().center(); }
    std::vector<int> shownStates() const
    {
        std::vector<int> states;
        for (const SKScheduleGridItemView* item : grid->items())
            states.push_back(item->state());
        return states;
    }
    // Counts from the last time notices was emptied, not from this call, so a test that has
    // already waited for one asks for 2 to see the next. The limit leaves ample room for the
    // one-second delay.
    bool waitForNotices(size_t count)
    {
        return waitUntil([&] { return notices.size() >= count; }, 5000);
    }

    // Declared before defaults, so the directory outlives the object whose file lies in it.
    TestSupport::TempDir dir{"schedulegrid"};
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<AppTests::FakeKeyring> keyring = std::make_shared<AppTests::FakeKeyring>();
    std::unique_ptr<SKScheduleGridView> grid;
    // Filled by the grid's signal, which can also come while the grid is being destroyed. TearDown
    // resets the grid while this vector still exists; left to the member order, the vector would
    // go first.
    std::vector<Dictionary> notices;
};

TEST_F(ScheduleGridTest, AMissingWeekShowsZerosAndIsStoredASecondLater)
{
    ASSERT_TRUE(stored().isAbsent());
    // Taken before the grid exists, so the measured time can't come out shorter than the grid's
    // own delay.
    const auto made = std::chrono::steady_clock::now();
    // Disabled on purpose: filling in a missing week doesn't depend on the grid accepting input.
    makeGrid(false);

    ASSERT_EQ(grid->items().size(), 168u);
    EXPECT_EQ(shownStates(), std::vector<int>(168, 0));
    EXPECT_TRUE(stored().isAbsent());
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_GE(std::chrono::steady_clock::now() - made, std::chrono::milliseconds(1000));
    EXPECT_EQ(stored(), Value(uniformWeek(0)));
    EXPECT_EQ(Platform::lookup(notices[0], "week"), Value(uniformWeek(0)));
}

TEST_F(ScheduleGridTest, AStoredWeekShowsEachSoundCellAndZerosElsewhere)
{
    // Every case starts from a week of 1s with Tuesday's hour 6 at 3, so a cell read from the wrong place shows.
    Array sound = uniformWeek(1);
    storedCell(sound, 2, 6) = 3;
    const struct {
        std::string name;
        // Takes the week by value, so the damage done in one case doesn't leak into the next.
        std::function<Value(Array)> damage;
        std::vector<std::pair<int, int>> zeroed; // (day, hour) cells that read 0
        // Whether the grid logs a warning. A cell without a state reads 0 too but counts as sound,
        // so zeroed cells alone don't imply a fault.
        bool fault;
    } cases[] = {
        {"sound", [](Array week) { return Value(week); }, {}, false},
        {"absent states read 0",
         [](Array week) {
             (*(*week[4].asArray())[9].asDictionary()).erase("state");
             return Value(week);
         },
         {{4, 9}},
         false},
        {"a day missing hour 5",
         [](Array week) {
             // Moves each later entry one place down, so the entry for hour 6, with its 3, now
             // sits at index 5. The grid must not show it there: hours 0 to 4 still match their
             // places, and the 19 cells from hour 5 on read 0.
             week[2].asArray()->erase(week[2].asArray()->begin() + 5);
             return Value(week);
         },
         cellsOf(2, 2, 5), true},
        {"a state as text",
         [](Array week) {
             storedCell(week, 3, 7) = "1";
             return Value(week);
         },
         {{3, 7}},
         true},
        {"a cell that is no dictionary",
         [](Array week) {
             (*week[1].asArray())[23] = 1;
             // A bare 1 in place of the dictionary must not be taken for the state 1.
             return Value(week);
         },
         {{1, 23}},
         true},
        {"six days",
         [](Array week) {
             week.pop_back();
             return Value(week);
         },
         cellsOf(6, 6, 0), true},
        {"no array", [](Array) { return Value("week"); }, cellsOf(0, 6, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value damaged = c.damage(sound);
        store(damaged);
        notices.clear();
        // Has to exist before the grid is made, since the warning comes when the week is read.
        AppTests::LogCapture log;
        makeGrid();

        std::vector<int> expected;
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; ++hour)
                expected.push_back(day == 2 && hour == 6 ? 3 : 1);
        for (const auto& [day, hour] : c.zeroed)
            expected[day * 24 + hour] = 0;
        EXPECT_EQ(shownStates(), expected);
        // One warning for the whole week, however many cells are affected: a single one in the
        // text case, 168 when there is no array.
        const auto warned = std::ranges::count_if(
            log.lines(), [](const std::string& line) { return line.find("week schedule is damaged") != line.npos; });
        EXPECT_EQ(warned, c.fault ? 1 : 0);
        // Showing a damaged week doesn't repair it in the settings; that waits for a change by the
        // user.
        EXPECT_EQ(stored(), damaged);

        // The next change stores a whole week: what the grid shows, with the changed cell.
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(0, 0));
        ASSERT_TRUE(waitForNotices(1));
        // Sunday's hour 0 shows 1 in the cases that keep that cell, so the click gives 0. Without
        // an array it shows 0 and becomes 1.
        expected[0] = expected[0] == 1 ? 0 : 1;
        const ScheduleWeek::Reading reread = ScheduleWeek::read(stored());
        EXPECT_EQ(reread.fault, "");
        EXPECT_EQ(reread.week, grid->week());
        for (int i = 0; i < 168; ++i)
            EXPECT_EQ(reread.week.state(i / 24, i % 24), expected[i]) << "day " << i / 24 << " hour " << i % 24;
        grid.reset();
    }
}

TEST_F(ScheduleGridTest, CellsAndLabelsAreLaidOutSundayFirstFromTheTop)
{
    store(uniformWeek(0));
    // Columns start at x = 36 and are 52 apart, (400 - 36) / 7; rows start at y = 11 and are 10
    // apart. Day 6, hour 23 is thus at 36 + 6 * 52 = 348 and 11 + 23 * 10 = 241. Each cell is one
    // point smaller than its step both ways, which leaves the gap between cells.
    const struct {
        int day;
        int hour;
        QRect frame;
    } cells[] = {
        {0, 0, QRect(36, 11, 51, 9)},
        {1, 0, QRect(88, 11, 51, 9)},
        {2, 1, QRect(140, 21, 51, 9)},
        {6, 23, QRect(348, 241, 51, 9)},
    };
    const struct {
        const char* locale;
        std::vector<QString> days;
    } languages[] = {
        {"en_US", {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
        {"de_DE", {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."}},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        // Set before the grid is made, so that its labels are created in this language.
        QLocale::setDefault(QLocale(language.locale));
        makeGrid();
        for (const auto& c : cells) {
            SCOPED_TRACE("day " + std::to_string(c.day) + " hour " + std::to_string(c.hour));
            EXPECT_EQ(cell(c.day, c.hour)->geometry(), c.frame);
            EXPECT_EQ(cell(c.day, c.hour)->dayOfWeek(), c.day);
            EXPECT_EQ(cell(c.day, c.hour)->hour(), c.hour);
        }

        std::vector<QLabel*> dayLabels;
        std::vector<QLabel*> hourLabels;
        // Hour labels start at the left edge and day labels over their columns, so x alone tells
        // them apart.
        for (QLabel* label : grid->findChildren<QLabel*>())
            (label->x() == 0 ? hourLabels : dayLabels).push_back(label);
        // Sorts by x, then y, so the test doesn't depend on the order in which the labels were
        // created. Day labels end up left to right and hour labels, sharing x = 0, top to bottom.
        const auto byPlace = [](QLabel* a, QLabel* b) { return std::pair(a->x(), a->y()) < std::pair(b->x(), b->y()); };
        std::ranges::sort(dayLabels, byPlace);
        std::ranges::sort(hourLabels, byPlace);
        ASSERT_EQ(dayLabels.size(), 7u);
        ASSERT_EQ(hourLabels.size(), 24u);
        for (int day = 0; day < 7; ++day) {
            EXPECT_EQ(dayLabels[day]->text(), language.days[day]);
            // Centred over its column, above the first row.
            EXPECT_NEAR(dayLabels[day]->geometry().center().x(), cell(day, 0)->geometry().center().x(), 1);
            // QRect::bottom() is the last row inside the rectangle, hence the + 1: the labels end
            // at y = 10, just above the first cells at 11.
            EXPECT_EQ(dayLabels[day]->geometry().bottom() + 1, 10);
        }
        for (int hour = 0; hour < 24; ++hour) {
            EXPECT_EQ(hourLabels[hour]->text(), QString("%1:00").arg(hour, 2, 10, QChar('0')));
            // The label reaches into the gap below its cell: for hour 0 the cell ends at 19 and
            // the label at 20.
            EXPECT_EQ(hourLabels[hour]->geometry().bottom(), cell(0, hour)->geometry().bottom() + 1);
        }
        grid.reset();
    }
}

TEST_F(ScheduleGridTest, AClickTurnsOneOffAndAnythingElseOn)
{
    Array week = uniformWeek(0);
    const struct {
        int state;
        int after;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 1}, {7, 1}, {-4, 1}};
    // The case's index serves as the hour, so the six states fill hours 0 to 5 of day 3.
    for (size_t i = 0; i < std::size(cases); ++i)
        storedCell(week, 3, int(i)) = cases[i].state;
    // A state no cell can hold shows as unknown and is stored again as it was.
    const int64_t huge = int64_t(1) << 40;
    storedCell(week, 3, 23) = huge;
    store(week);
    makeGrid();
    EXPECT_EQ(cell(3, 23)->stateColor(), QColor(85, 85, 85));

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("state " + std::to_string(cases[i].state));
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(3, int(i)));
        EXPECT_EQ(cell(3, int(i))->state(), cases[i].after);
        // After a click currentState keeps the state just applied; it is -1 as long as no press
        // has hit a cell.
        EXPECT_EQ(grid->currentState(), cases[i].after);
        EXPECT_EQ(grid->week().state(3, int(i)), cases[i].after);
    }
    ASSERT_TRUE(waitForNotices(1));
    Array after = stored().toArray();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(storedCell(after, 3, int(i)), Value(cases[i].after));
    // The clicks caused the whole week to be written again, yet this unclicked cell keeps its
    // 64-bit value instead of one cut down to an int.
    EXPECT_EQ(storedCell(after, 3, 23), Value(huge));
}

TEST_F(ScheduleGridTest, ADragPaintsTheFirstCellsNewStateOnEveryCellItCrosses)
{
    // The pointer jumps from point to point with no events in between. Cells passed over, such as
    // day 1 between days 0 and 2, are painted just if the grid fills in the span itself.
    const auto drag = [&](std::vector<QPoint> points) {
        QTest::mousePress(grid.get(), Qt::LeftButton, {}, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(grid.get(), points[i]);
        QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, points.back());
    };
    const auto onCells = [](std::vector<std::pair<int, int>> cells, int state) {
        std::vector<int> states(168, 0);
        for (const auto& [day, hour] : cells)
            states[day * 24 + hour] = state;
        return states;
    };
    const auto row = [](int hour, int firstDay, int lastDay) {
        std::vector<std::pair<int, int>> cells;
        for (int day = firstDay; day <= lastDay; ++day)
            cells.emplace_back(day, hour);
        return cells;
    };
    const struct {
        std::string name;
        std::vector<std::pair<int, int>> onBefore;
        // A function, because the points come from the cells' geometry and the grid for a case is
        // made later, in the loop.
        std::function<std::vector<QPoint>()> points;
        std::vector<int> after;
        int currentState;
    } cases[] = {
        {"from an off cell along a row, over a cell already on",
         {{3, 5}},
         [&] {
             // Day 3 is on already and stays on: the drag applies the first cell's new state and
             // doesn't toggle each cell.
             return std::vector{centre(0, 5), centre(2, 5), centre(6, 5)};
         },
         onCells(row(5, 0, 6), 1),
         1},
        {"from an on cell, clearing", row(5, 0, 6),
         [&] {
             // The press turns day 1 off, so the stroke clears days 1 to 4 and leaves 0, 5 and 6
             // on.
             return std::vector{centre(1, 5), centre(4, 5)};
         },
         onCells({{0, 5}, {5, 5}, {6, 5}}, 1), 0},
        {"one diagonal step paints the box it spans",
         {},
         [&] {
             return std::vector{centre(0, 0), centre(2, 2)};
         },
         onCells({{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}, 1),
         1},
        {"from a day label",
         {},
         [&] {
             // y = 4 lies in the label strip above the first row. A press there starts no stroke,
             // so moving on over cells paints nothing and currentState stays -1.
             return std::vector{QPoint(centre(0, 0).x(), 4), centre(0, 6)};
         },
         onCells({}, 0),
         -1},
        {"from an hour label",
         {},
         [&] {
             // x = 10 is left of the first column, which starts at 36.
             return std::vector{QPoint(10, centre(0, 4).y()), centre(6, 4)};
         },
         onCells({}, 0),
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Array week = uniformWeek(0);
        for (const auto& [day, hour] : c.onBefore)
            storedCell(week, day, hour) = 1;
        store(week);
        makeGrid();

        drag(c.points());

        EXPECT_EQ(grid->currentState(), c.currentState);
        EXPECT_EQ(shownStates(), c.after);
        for (int i = 0; i < 168; ++i)
            ASSERT_EQ(grid->week().state(i / 24, i % 24), c.after[i]) << i;
        // Stores the case's waiting change now, before the next case puts its own week in the
        // settings.
        grid.reset();
    }
}

TEST_F(ScheduleGridTest, CellsDrawTheirStatesColourAndLightGreyWhenDisabled)
{
    Array week = uniformWeek(0);
    // States other than 0 to 3 share one dark grey, here tried just above and just below that
    // range. The colours are the same in light and dark mode.
    const struct {
        int state;
        QColor colour;
    } cases[] = {
        {0, QColor(161, 162, 160, 204)}, {1, QColor(4, 184, 164)}, {2, QColor(48, 136, 233)},
        {3, QColor(0, 187, 9)},          {4, QColor(85, 85, 85)},  {-1, QColor(85, 85, 85)},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        storedCell(week, 1, int(i)) = cases[i].state;
    store(week);

    for (bool dark : {false, true}) {
        setDark(dark);
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (enabled ? " enabled" : " disabled"));
            makeGrid(enabled);
            grid->refreshItems();
            const QImage image = grab(grid.get());
            for (size_t i = 0; i < std::size(cases); ++i) {
                SCOPED_TRACE("state " + std::to_string(cases[i].state));
                const QPoint at = centre(1, int(i));
                EXPECT_TRUE(pixelNear(image, at.x(), at.y(), enabled ? cases[i].colour : QColor(200, 200, 200)));
                // The one-point gap below the cell is not painted.
                EXPECT_EQ(image.pixelColor(at.x(), cell(1, int(i))->geometry().bottom() + 1).alpha(), 0);
            }
            grid.reset();
        }
    }
}

TEST_F(ScheduleGridTest, ADisabledGridIgnoresPressesAndDrags)
{
    Array week = uniformWeek(0);
    storedCell(week, 2, 3) = 1;
    store(week);
    makeGrid(false);

    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(0, 0));
    // Starts on a cell that is on, so an accepted stroke would clear it and show in the checks
    // below.
    QTest::mousePress(grid.get(), Qt::LeftButton, {}, centre(2, 3));
    QTest::mouseMove(grid.get(), centre(6, 3));
    QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, centre(6, 3));

    EXPECT_EQ(cell(0, 0)->state(), 0);
    EXPECT_EQ(cell(2, 3)->state(), 1);
    EXPECT_EQ(grid->week(), ScheduleWeek::read(week).week);
    EXPECT_EQ(grid->currentState(), -1);
    // Enabled again, the same click acts: the presses above were not merely lost by the test.
    grid->setEnabled(true);
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(0, 0));
    EXPECT_EQ(cell(0, 0)->state(), 1);
}

TEST_F(ScheduleGridTest, ABurstOfChangesIsStoredOnceASecondAfterTheLast)
{
    store(uniformWeek(0));
    makeGrid();
    // Taken before each change, so that the store cannot come less than a second after the last taken.
    auto last = std::chrono::steady_clock::now();
    for (int hour = 0; hour < 10; ++hour) {
        last = std::chrono::steady_clock::now();
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(4, hour));
    }
    // The clicks follow each other without a wait, so the settings still hold the old week here.
    EXPECT_EQ(stored(), Value(uniformWeek(0)));

    ASSERT_TRUE(waitForNotices(1));
    EXPECT_GE(std::chrono::steady_clock::now() - last, std::chrono::milliseconds(1000));
    EXPECT_EQ(stored(), grid->week().value());
    EXPECT_EQ(Platform::lookup(notices[0], "week"), grid->week().value());
    // One more change gives one more notice: the burst left no other store pending.
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(5, 0));
    // A store left over from the burst would fall due no later than this click's own, so it would
    // already be among the notices counted next.
    ASSERT_TRUE(waitForNotices(2));
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(Platform::lookup(notices[1], "week"), stored());
}

TEST_F(ScheduleGridTest, AChangeIsStoredWhenTheGridGoesBeforeItsDelayedStore)
{
    store(uniformWeek(0));
    makeGrid();
    QTest::mouseClick(grid.get(), Qt::LeftButton, {}, centre(5, 8));
    const Value changed = grid->week().value();
    // Makes sure the click did change the week; otherwise the comparison after the reset would
    // hold even if nothing had been stored.
    ASSERT_NE(changed, Value(uniformWeek(0)));

    // No event loop runs between here and the checks, so the store and its notice must both happen
    // inside the destructor, while the connection to notices is still in place.
    grid.reset();

    EXPECT_EQ(stored(), changed);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(Platform::lookup(notices[0], "week"), changed);
}

} // namespace
