// What the speed limits hand to the engine: at launch, on the mode actions and the speed controls' changes, on
// the activity notification, from the 15-second re-evaluation; and the per-task limits of the task menus.
#include "SpeedFixture.h"

#include "App/Speed/SpeedScheduleNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PropertyList.h"

namespace AppTests {
namespace {

class SpeedControlTest : public SpeedFixture {
protected:
    // Manual 100 KB/s, automatic 300 KB/s inside a 9:00-17:00 window on every day.
    void storeLimits(int mode, bool window)
    {
        defaults().setObject(mode, "SpeedLimitType");
        defaults().setObject(mode, "SpeedUpLimitType");
        defaults().setObject(100, "BandLimitationValue");
        settings()["AutoSpeedLimitationValue"] = 300;
        settings()["SchedulerSpeedLimitEnable"] = window;
        settings()["SpeedLimitWeekDays"] = Platform::Array(7, true);
        settings()["SpeedLimitStartTime"] = localTime(1, 9, 0, 1, 2001);
        settings()["SpeedLimitStopTime"] = localTime(1, 17, 0, 1, 2001);
        saveSettings();
    }
    int64_t storedOnDisk(const std::string& key) const
    {
        const std::optional<Platform::Value> file = Platform::readXMLPropertyList(defaults().file());
        return file ? (*file)[key].toInt64(-1) : -1;
    }
};

TEST_F(SpeedControlTest, TheStoredModeHoldsFromLaunch)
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
        storeLimits(c.mode, c.window);
        clock = c.now;
        engine->globalSpeedLimits = {-1, -1};
        start();
        drainEvents();
        EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(c.limit, 0));
        EXPECT_EQ(speedWindows->speedControlsLoaded, 1);
        quit();
        speedWindows->speedControlsLoaded = 0;
    }
}

TEST_F(SpeedControlTest, ModeActionsSetBothTypesAndTheEngineLimit)
{
    storeLimits(0, true);
    start();
    const struct {
        std::string name;
        void (SpeedControl::*action)();
        int mode;
        int32_t limit;
        int64_t onDisk; // the manual action leaves the defaults unsynchronized
    } cases[] = {
        {"manual", &SpeedControl::limitSpeed, 1, 100000, 0},
        {"automatic", &SpeedControl::autoSpeed, 2, 300000, 2},
        {"manual again", &SpeedControl::limitSpeed, 1, 100000, 2},
        {"unlimited", &SpeedControl::unlimSpeed, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->calls.clear();
        speedWindows->speedControlsLoaded = 0;
        (app->speed().*c.action)();
        EXPECT_EQ(defaults().integerForKey("SpeedLimitType"), c.mode);
        EXPECT_EQ(defaults().integerForKey("SpeedUpLimitType"), c.mode);
        EXPECT_EQ(storedOnDisk("SpeedLimitType"), c.onDisk);
        EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(c.limit, 0));
        EXPECT_EQ(speedWindows->speedControlsLoaded, 1);
    }
}

TEST_F(SpeedControlTest, ControlsAndActivityChangesReachTheEngine)
{
    storeLimits(0, false);
    settings()["SpeedLimitAppActivity"] = true;
    saveSettings();
    start();

    // The speed controls store a new mode and limit, then report the change.
    defaults().setObject(1, "SpeedLimitType");
    defaults().setObject(40, "BandLimitationValue");
    app->speed().speedLimitChanged();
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

TEST_F(SpeedControlTest, TheReEvaluationTicksAtOnceOnlyWhileTheWindowRuleIsOn)
{
    storeLimits(2, true);
    start();
    drainEvents();
    EXPECT_TRUE(app->speed().isSpeedSchedulerRunning());

    // Re-made twice: the first timer's pending tick goes with it.
    clock = localTime(tuesday, 20);
    engine->calls.clear();
    app->speed().initSpeedSheduler();
    app->speed().initSpeedSheduler();
    EXPECT_TRUE(engineCalls("SetGlobalSpeedLimits").empty());
    drainEvents();
    EXPECT_EQ(engineCalls("SetGlobalSpeedLimits"), (std::vector<std::pair<uint32_t, int64_t>>{{0, 0}}));

    clock = localTime(tuesday, 10);
    settings()["SchedulerSpeedLimitEnable"] = false;
    engine->calls.clear();
    app->speed().initSpeedSheduler();
    drainEvents();
    EXPECT_FALSE(app->speed().isSpeedSchedulerRunning());
    EXPECT_TRUE(engineCalls("SetGlobalSpeedLimits").empty());
}

TEST_F(SpeedControlTest, TaskLimitsApplyToEverySelectedTask)
{
    start();
    const RVUrl::Ptr first = makeTask("a.bin", 2, false);
    const RVUrl::Ptr second = makeTask("b.bin", 6, false);
    const RVUrl::Ptr other = makeTask("c.bin", 6, false);
    const uint32_t a = first->uidValue(), b = second->uidValue();
    speedWindows->selected = {a, b};
    engine->calls.clear();

    app->speed().changeDownloadSpeedLimitForTask(100);
    EXPECT_EQ(first->speedLimitValue(), 100000u);
    EXPECT_EQ(second->speedLimitValue(), 100000u);
    EXPECT_EQ(other->speedLimitValue(), 0u);
    EXPECT_EQ(engineCalls("SetJobDownloadLimit"),
              (std::vector<std::pair<uint32_t, int64_t>>{{a, 100000}, {b, 100000}}));

    app->speed().changeUploadSpeedLimitForTask(5);
    EXPECT_EQ(second->speedLimitUValue(), 5000u);
    EXPECT_EQ(second->speedLimitValue(), 100000u);
    EXPECT_EQ(engineCalls("SetJobUploadLimit"), (std::vector<std::pair<uint32_t, int64_t>>{{a, 5000}, {b, 5000}}));

    engine->calls.clear();
    speedWindows->selected = {b};
    app->speed().changeDownloadSpeedLimitForTask(0);
    EXPECT_EQ(second->speedLimitValue(), 0u);
    EXPECT_EQ(first->speedLimitValue(), 100000u);
    EXPECT_EQ(engineCalls("SetJobDownloadLimit"), (std::vector<std::pair<uint32_t, int64_t>>{{b, 0}}));
}

TEST_F(SpeedControlTest, TheMenuTicksTheTaskLimitInKilobytes)
{
    start();
    const RVUrl::Ptr limited = makeTask("a.bin", 2, false);
    limited->setSpeedLimitValue(100999);
    limited->setSpeedLimitUValue(5000);
    const RVUrl::Ptr free = makeTask("b.bin", 2, false);
    using Menu = SpeedControl::SpeedLimitMenu;
    const struct {
        std::string name;
        std::optional<uint32_t> clicked;
        std::vector<uint32_t> selected;
        Menu menu;
        std::optional<uint32_t> download, upload;
    } cases[] = {
        {"the clicked row for the task list's menu", limited->uidValue(), {free->uidValue()}, Menu::taskList, 100, 0},
        {"the first selected for the main menu",
         free->uidValue(),
         {limited->uidValue(), free->uidValue()},
         Menu::mainMenu,
         100,
         5},
        {"no limit", std::nullopt, {free->uidValue()}, Menu::mainMenu, 0, 0},
        {"no clicked row", std::nullopt, {limited->uidValue()}, Menu::taskList, std::nullopt, 5},
        {"nothing selected", limited->uidValue(), {}, Menu::mainMenu, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        speedWindows->clicked = c.clicked;
        speedWindows->selected = c.selected;
        EXPECT_EQ(app->speed().validateDLTaskSpeedLimit(c.menu), c.download);
        EXPECT_EQ(app->speed().validateULTaskSpeedLimit(), c.upload);
    }

    const std::vector<SpeedControl::SpeedLimitMenuItem> items = SpeedControl::taskSpeedLimitMenuItems();
    std::vector<int> tags;
    for (const auto& item : items)
        if (!item.isSeparator)
            tags.push_back(item.tag);
    EXPECT_EQ(items.front().title, "Unlimited");
    EXPECT_TRUE(items[1].isSeparator);
    EXPECT_EQ(tags, (std::vector<int>{0, 5, 10, 20, 30, 40, 50, 75, 100, 150, 200, 250, 500, 750, 1000, 1250, 1500,
                                      1750, 2000}));
}

TEST_F(SpeedControlTest, AControllerEndedWithoutQuittingHearsNoMoreNotifications)
{
    storeLimits(2, false);
    settings()["SpeedLimitAppActivity"] = true;
    saveSettings();
    start();
    app.reset();
    engine->calls.clear();
    Platform::NotificationCenter::defaultCenter().postNotificationName(AutoSpeedLimitNotification, nullptr,
                                                                       {{"SpeedUpDown", 1}});
    EXPECT_EQ(defaults().integerForKey("SpeedUpDown"), 0);
    EXPECT_TRUE(engine->calls.empty());
}

} // namespace
} // namespace AppTests
