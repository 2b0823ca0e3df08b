// What the speed limits hand to the engine, on their own: the mode actions, the 15-second re-evaluation, and the
// per-task limits of the task menus. The controller's part (launch, the notifications) is in
// SpeedControlControllerTest.
#include "App/Speed/SpeedControl.h"
#include "App/TaskList/ViewState.h"
#include "FakeClock.h"
#include "LocalTime.h"
#include "ServiceFixture.h"
#include "SpeedSettings.h"
#include "SpeedWindows.h"

namespace AppTests {
namespace {

class SpeedControlTest : public ServiceFixture {
protected:
    SpeedControlTest() : speed(std::make_unique<SpeedControl>(*engine, view, *tasker, fakeClock))
    {
        QObject::connect(speed.get(), &SpeedControl::speedControlStateLoaded, speed.get(),
                         [this] { speedWindows->loadSpeedControlState(); });
    }
    int64_t storedOnDisk(const std::string& key) const
    {
        const std::optional<Platform::Value> file = Platform::readXMLPropertyList(defaults().file());
        return file ? (*file)[key].toInt64(-1) : -1;
    }

    ViewState view;
    std::shared_ptr<SpeedWindows> speedWindows = std::make_shared<SpeedWindows>();
    Platform::Date clock = localTime(tuesday, 10);
    FakeClock fakeClock{clock};
    std::unique_ptr<SpeedControl> speed;
};

TEST_F(SpeedControlTest, ModeActionsSetBothTypesAndTheEngineLimit)
{
    storeSpeedLimits(0, true);
    const struct {
        std::string name;
        void (SpeedControl::*action)();
        int mode;
        int32_t limit;
        int64_t onDisk; // the manual action leaves the defaults unsynchronized
        bool modeChanged;
    } cases[] = {
        {"manual", &SpeedControl::limitSpeed, 1, 100000, 0, true},
        {"automatic", &SpeedControl::autoSpeed, 2, 300000, 2, true},
        {"manual again", &SpeedControl::limitSpeed, 1, 100000, 2, true},
        {"unlimited", &SpeedControl::unlimSpeed, 0, 0, 0, true},
        {"unlimited again", &SpeedControl::unlimSpeed, 0, 0, 0, false},
    };
    int modeChanges = 0;
    QObject::connect(speed.get(), &SpeedControl::downloadModeChanged, speed.get(), [&] { ++modeChanges; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->calls.clear();
        speedWindows->speedControlsLoaded = 0;
        modeChanges = 0;
        ((*speed).*c.action)();
        EXPECT_EQ(modeChanges, c.modeChanged ? 1 : 0);
        EXPECT_EQ(defaults().integerForKey("SpeedLimitType"), c.mode);
        EXPECT_EQ(defaults().integerForKey("SpeedUpLimitType"), c.mode);
        EXPECT_EQ(storedOnDisk("SpeedLimitType"), c.onDisk);
        EXPECT_EQ(engine->globalSpeedLimits, std::make_pair(c.limit, 0));
        EXPECT_EQ(speedWindows->speedControlsLoaded, 1);
    }
}

TEST_F(SpeedControlTest, TheReEvaluationTicksAtOnceOnlyWhileTheWindowRuleIsOn)
{
    storeSpeedLimits(2, true);
    speed->initSpeedSheduler();
    drainEvents();
    EXPECT_TRUE(speed->isSpeedSchedulerRunning());

    // Re-made twice: the first timer's pending tick goes with it.
    clock = localTime(tuesday, 20);
    engine->calls.clear();
    speed->initSpeedSheduler();
    speed->initSpeedSheduler();
    EXPECT_TRUE(engineCalls("SetGlobalSpeedLimits").empty());
    drainEvents();
    EXPECT_EQ(engineCalls("SetGlobalSpeedLimits"), (std::vector<std::pair<uint32_t, int64_t>>{{0, 0}}));

    clock = localTime(tuesday, 10);
    settings()["SchedulerSpeedLimitEnable"] = false;
    engine->calls.clear();
    speed->initSpeedSheduler();
    drainEvents();
    EXPECT_FALSE(speed->isSpeedSchedulerRunning());
    EXPECT_TRUE(engineCalls("SetGlobalSpeedLimits").empty());
}

TEST_F(SpeedControlTest, TaskLimitsApplyToEverySelectedTask)
{
    const RVUrl::Ptr first = makeTask("a.bin", 2, false);
    const RVUrl::Ptr second = makeTask("b.bin", 6, false);
    const RVUrl::Ptr other = makeTask("c.bin", 6, false);
    const uint32_t a = first->uidValue(), b = second->uidValue();
    view.setSelectedTasksUids({a, b});
    engine->calls.clear();

    speed->changeDownloadSpeedLimitForTask(100);
    EXPECT_EQ(first->speedLimitValue(), 100000u);
    EXPECT_EQ(second->speedLimitValue(), 100000u);
    EXPECT_EQ(other->speedLimitValue(), 0u);
    EXPECT_EQ(engineCalls("SetJobDownloadLimit"),
              (std::vector<std::pair<uint32_t, int64_t>>{{a, 100000}, {b, 100000}}));

    speed->changeUploadSpeedLimitForTask(5);
    EXPECT_EQ(second->speedLimitUValue(), 5000u);
    EXPECT_EQ(second->speedLimitValue(), 100000u);
    EXPECT_EQ(engineCalls("SetJobUploadLimit"), (std::vector<std::pair<uint32_t, int64_t>>{{a, 5000}, {b, 5000}}));

    engine->calls.clear();
    view.setSelectedTasksUids({b});
    speed->changeDownloadSpeedLimitForTask(0);
    EXPECT_EQ(second->speedLimitValue(), 0u);
    EXPECT_EQ(first->speedLimitValue(), 100000u);
    EXPECT_EQ(engineCalls("SetJobDownloadLimit"), (std::vector<std::pair<uint32_t, int64_t>>{{b, 0}}));
}

TEST_F(SpeedControlTest, TheMenuTicksTheTaskLimitInKilobytes)
{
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
        view.setClickedTask(c.clicked);
        view.setSelectedTasksUids(c.selected);
        EXPECT_EQ(speed->validateDLTaskSpeedLimit(c.menu), c.download);
        EXPECT_EQ(speed->validateULTaskSpeedLimit(), c.upload);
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

} // namespace
} // namespace AppTests
