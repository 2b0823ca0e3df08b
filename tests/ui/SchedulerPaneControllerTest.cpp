// The Scheduler pane with the real controller: switching the scheduler on reaches the settings, the controller's
// schedule and the helper's file; closing as the window does keeps the helper's count of scheduled tasks.
#include "MainWindowFixture.h"

#include "App/AppDelegate.h"
#include "App/Schedule/Scheduler.h"
#include "Model/Settings/HelperSettings.h"
#include "Platform/PropertyList.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/SchedulerPane.h"
#include "app/HelperFile.h"
#include "app/SpeedFixture.h"
#include "model/ValuePrinter.h"
#include "support/ui/FakeAlertPresenter.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>

namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::pair<uint32_t, int64_t>>;
using Platform::Value;

class SchedulerPaneControllerTest : private MainWindowTests::WithWidgets, public AppTests::SpeedFixture {
protected:
    SchedulerPaneControllerTest() { AlertPresenter::setShared(&alerts); }
    ~SchedulerPaneControllerTest() override { AlertPresenter::setShared(nullptr); }

    FakeAlertPresenter alerts;
};

TEST_F(SchedulerPaneControllerTest, SwitchingOnReachesTheScheduleAndClosingKeepsTheHelpersCount)
{
    // Tuesday 10:00, the fixture's time, marked download only.
    Platform::Array week = AppTests::emptyWeekGrid();
    AppTests::setCells(week, 2, 10, 10, 3);
    settings()["SpeedLimitSchedule"] = week;
    settings()[std::string(kSchedulerEnabledKey)] = false;
    saveSettings();
    launch();
    AppTests::drainEvents();
    const RVUrl::Ptr first = makeTask("first.bin", 6, true);
    const RVUrl::Ptr second = makeTask("second.bin", 6, true);
    makeTask("other.bin", 6, false);
    // As the last close of the window left it.
    std::filesystem::create_directories(AppTests::helperFile().parent_path());
    ASSERT_TRUE(Platform::writePropertyList(
        AppTests::helperFile(),
        Platform::Dictionary{{std::string(kSchedulerEnabledKey), false}, {"ScheduledTasksCount", 2}}));
    engine->calls.clear();

    PreferencesSeams seams;
    SchedulerPane pane(seams);
    // As the preferences window hands the switch on to the scheduler.
    QObject::connect(&pane, &SchedulerPane::schedulerSwitched,
                     [this] { app->scheduler().scheduleSettingsChanged({}); });
    pane.setupSettings(Platform::Dictionary(settings()));
    pane.show();
    QCheckBox* box = pane.schedulerSwitch();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));

    ASSERT_EQ(alerts.shown.size(), 1u);
    const Calls downloadOnly{{first->uidValue(), 1}, {second->uidValue(), 1}};
    EXPECT_TRUE(AppTests::runLoopUntil([&] { return engineCalls("SetJobScheduleMode") == downloadOnly; }, 5s));
    EXPECT_EQ(engineCalls("SetJobScheduleMode"), downloadOnly);
    EXPECT_EQ(Platform::lookup(settings(), kSchedulerEnabledKey), Value(int64_t(1)));
    EXPECT_EQ(AppTests::helperValue(std::string(kSchedulerEnabledKey)), Value(true));
    EXPECT_EQ(AppTests::helperValue("SpeedLimitSchedule"), Value(week));

    // Closed as the window closes: the helper never meets a file without the count.
    pane.storeSettings(KavoSettingsSingleton::sharedSettingsDictionary());
    KavoSettingsSingleton::save();
    pane.saveScheduleSettings();
    EXPECT_EQ(AppTests::helperValue("ScheduledTasksCount"), Value(2));
    preferencesEdited();
    AppTests::drainEvents();
    EXPECT_EQ(AppTests::helperValue(std::string(kSchedulerEnabledKey)), Value(true));
    EXPECT_EQ(AppTests::helperValue("ScheduledTasksCount"), Value(2));
}

} // namespace
