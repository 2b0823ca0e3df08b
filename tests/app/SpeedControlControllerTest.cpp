// What the controller does with the speed limits: the stored mode applied at launch, the speed controls' and the
// activity notification's changes, and no notification heard once the controller is gone.
#include "SpeedFixture.h"

#include "App/Speed/SpeedScheduleNames.h"
#include "Platform/NotificationCenter.h"
#include "SpeedSettings.h"

namespace AppTests {
namespace {

using SpeedControlControllerTest = SpeedFixture;

TEST_F(SpeedControlControllerTest, TheStoredModeHoldsFromLaunch)
{
    const struct {
        std::string name;
        int mode;
        bool window;
        Platform::Date now;
        int32_t limit;
    } cases[] = {
        {"unlimited", 0, false, localTime(tuesday, 10), 0},
        {"manual", 1, false, localTime(tuesday, 10), 100000},
        {"automatic inside the window", 2, true, localTime(tuesday, 10), 300000},
        {"automatic outside the window", 2, true, localTime(tuesday, 20), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeSpeedLimits(c.mode, c.window);
        clock = c.now;
        engine->globalSpeedLimits = {-1, -1};
        launch();
        drainEvents();
        EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(c.limit, 0));
        EXPECT_EQ(speedWindows->speedControlsLoaded, 1);
        EXPECT_EQ(face().speed().isSpeedSchedulerRunning(), c.window);
        quit();
        speedWindows->speedControlsLoaded = 0;
    }
}

TEST_F(SpeedControlControllerTest, ControlsAndActivityChangesReachTheEngine)
{
    storeSpeedLimits(0, false);
    settings()["SpeedLimitAppActivity"] = true;
    saveSettings();
    launch();

    // The speed controls store a new mode and limit, then report the change.
    defaults().setObject(1, "SpeedLimitType");
    defaults().setObject(40, "BandLimitationValue");
    face().speed().speedLimitChanged();
    EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(40000, 0));

    defaults().setObject(2, "SpeedLimitType");
    const struct {
        Platform::Value speedUpDown;
        int64_t stored;
        int32_t limit;
    } cases[] = {
        {1, 1, 300000},
        {-1, 1, 300000}, // negative: unchanged
        {0, 0, 0},
        {Platform::Value(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speedUpDown.toInt64());
        engine->calls.clear();
        Platform::Dictionary info;
        if (!c.speedUpDown.isAbsent())
            info["SpeedUpDown"] = c.speedUpDown;
        Platform::NotificationCenter::defaultCenter().postNotificationName(AutoSpeedLimitNotification, nullptr, info);
        EXPECT_EQ(defaults().integerForKey("SpeedUpDown"), c.stored);
        EXPECT_EQ(engineCalls("SetGlobalSpeedLimits").size(), 1u);
        EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(c.limit, 0));
    }
}

TEST_F(SpeedControlControllerTest, AControllerEndedWithoutQuittingHearsNoMoreNotifications)
{
    storeSpeedLimits(2, false);
    settings()["SpeedLimitAppActivity"] = true;
    saveSettings();
    launch();
    endDelegate();
    engine->calls.clear();
    Platform::NotificationCenter::defaultCenter().postNotificationName(AutoSpeedLimitNotification, nullptr,
                                                                       {{"SpeedUpDown", 1}});
    EXPECT_EQ(defaults().integerForKey("SpeedUpDown"), 0);
    EXPECT_TRUE(engine->calls.empty());
}

} // namespace
} // namespace AppTests
