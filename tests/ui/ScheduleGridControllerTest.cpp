// The week grid with the real controller: a click in the grid reaches the stored settings and, through the
// scheduler, the schedule helper's file, whose other keys stay.
#include "MainWindowFixture.h"

#include "App/AppDelegate.h"
#include "App/Schedule/Scheduler.h"
#include "Model/Settings/HelperSettings.h"
#include "Platform/PropertyList.h"
#include "UI/Preferences/SKScheduleGridItemView.h"
#include "UI/Preferences/SKScheduleGridView.h"
#include "app/HelperFile.h"
#include "app/SpeedFixture.h"
#include "model/ValuePrinter.h"

#include <QtTest/QTest>

namespace {

using namespace std::chrono_literals;
using Platform::Value;

class ScheduleGridControllerTest : private MainWindowTests::WithWidgets, public AppTests::SpeedFixture {
protected:
    Value helperValue(std::string_view key) const
    {
        const std::optional<Platform::Dictionary> file = HelperSettings::read(AppTests::helperFile());
        return file ? Platform::lookup(*file, key) : Value();
    }
};

TEST_F(ScheduleGridControllerTest, AClickReachesTheSettingsAndTheHelpersFile)
{
    Platform::Array week = AppTests::emptyWeekGrid();
    settings()["SpeedLimitSchedule"] = week;
    saveSettings();
    launch();
    AppTests::drainEvents();
    makeTask("first.bin", 6, true);
    makeTask("second.bin", 6, true);
    makeTask("other.bin", 6, false);
    // The helper's file as the preferences leave it.
    std::filesystem::create_directories(AppTests::helperFile().parent_path());
    ASSERT_TRUE(Platform::writePropertyList(AppTests::helperFile(),
                                            Platform::Dictionary{{std::string(kSchedulerEnabledKey), true},
                                                                 {"SpeedLimitSchedule", week},
                                                                 {"ScheduledTasksCount", 2}}));

    SKScheduleGridView grid(QRect(0, 0, 400, 250));
    // As the preferences window hands the grid's week on to the scheduler.
    QObject::connect(&grid, &SKScheduleGridView::scheduleChanged,
                     [this](const Value& changed) { app->scheduler().scheduleSettingsChanged(changed); });
    grid.setEnabled(true);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.items()[2 * 24 + 13]->geometry().center());

    AppTests::setCells(week, 2, 13, 13, 1);
    AppTests::runLoopUntil([&] { return helperValue("SpeedLimitSchedule") == Value(week); }, 5s);
    EXPECT_EQ(helperValue("SpeedLimitSchedule"), Value(week));
    EXPECT_EQ(Platform::lookup(settings(), "SpeedLimitSchedule"), Value(week));
    EXPECT_EQ(defaults().objectForKey("GeneralUserSettings")["SpeedLimitSchedule"], Value(week));
    EXPECT_EQ(helperValue(kSchedulerEnabledKey), Value(true));
    EXPECT_EQ(helperValue("ScheduledTasksCount"), Value(2));
}

} // namespace
