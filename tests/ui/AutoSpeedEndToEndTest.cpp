// The AutoSpeed pane over the real controller: a time window around now, in the automatic mode, limits the
// engine to the slider's value as soon as the window has stored it; on a day the window leaves out it does not.
#include "MainWindowFixture.h"

#include "App/Speed/SpeedControl.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "UI/Preferences/AutoSpeedPane.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "app/FakeClock.h"
#include "app/LocalTime.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTimeEdit>

#include <string>

namespace {

class AutoSpeedEndToEndTest : public MainWindowTests::MainWindowFixture {
protected:
    void launchAt(Platform::Date now)
    {
        clock = now;
        localClock = std::make_shared<AppTests::FakeClock>(clock);
        newMainWindow();
        makeDelegate();
        makeWindow();
        ASSERT_TRUE(startDelegate());
    }

    Platform::Date clock;
};

TEST_F(AutoSpeedEndToEndTest, ATimeWindowAroundNowLimitsTheEngineToTheSlider)
{
    const struct {
        std::string name;
        int day; // the box ticked, Sunday first
        int32_t limit;
    } cases[] = {
        {"today ticked", 2, 250000},
        {"only tomorrow ticked", 3, 0},
    };
    launchAt(AppTests::localTime(AppTests::tuesday, 10));
    face().speed().autoSpeed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The speed menu's automatic limit, the time window off: nothing limits.
        KavoSettingsSingleton::sharedSettingsDictionary()["SchedulerSpeedLimitEnable"] = false;
        face().speed().updatedDownloadSpeed();
        ASSERT_EQ(engine->globalSpeedLimits, std::make_pair(0, 0));

        PreferencesSeams seams;
        AutoSpeedPane pane(seams);
        pane.setupSettings(Platform::Dictionary(KavoSettingsSingleton::sharedSettingsDictionary()));
        pane.findChild<QSlider*>("_sldDownloadSpeedLimit")->setValue(250);
        pane.findChild<QCheckBox*>("_chkEnableWeekDaysLimit")->click();
        pane.findChild<QTimeEdit*>("_tpStartLimit")->setTime(QTime(9, 0));
        pane.findChild<QTimeEdit*>("_tpStopLimit")->setTime(QTime(11, 0));
        const QList<QCheckBox*> days = pane.findChild<QWidget*>("_viewWeekDays")->findChildren<QCheckBox*>();
        ASSERT_EQ(days.size(), 7);
        for (int day = 0; day < 7; ++day)
            days[day]->setChecked(day == c.day);

        pane.storeSettings(KavoSettingsSingleton::sharedSettingsDictionary());
        KavoSettingsSingleton::save();
        preferencesEdited();
        AppTests::drainEvents();
        EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(c.limit, 0));
        EXPECT_TRUE(face().speed().isSpeedSchedulerRunning());
    }
}

} // namespace
