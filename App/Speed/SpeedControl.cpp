/*
 * Keeps the engine's global speed limit in step with the chosen speed mode, and sets and reads the
 * limits of single tasks. The mode lives in the user defaults under a download key and an upload
 * key, and each change of it ends in updatedDownloadSpeed, which works the limit out afresh and
 * hands it to the engine. Since that limit also depends on the clock, a timer repeats the call
 * while the scheduler setting is on. Limits of single tasks bypass the mode: they go to the task's
 * record and to the engine's job.
 */
#include "App/Speed/SpeedControl.h"

#include "App/Seams/EngineOps.h"
#include "App/Seams/LocalClock.h"
#include "App/Speed/SpeedLimits.h"
#include "App/TaskList/ViewState.h"
#include "Model/Helpers/StringFormSize.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QTimer>

namespace {

// The per-task limits offered, in KB/s.
constexpr int taskSpeedLimits[] = {5,   10,  20,  30,  40,   50,   75,   100,  150,
                                   200, 250, 500, 750, 1000, 1250, 1500, 1750, 2000};

// A limit that changes with the time of day reaches the engine at most about this much late.
constexpr std::chrono::seconds speedSchedulerInterval{15};

Platform::UserDefaults& userDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// Answers null without asking the store when it has no object context, so callers need only the
// one null check.
RVTask::Ptr taskWithUID(KavoTasker& tasker, uint32_t uid)
{
    return tasker.managedObjectContext() ? tasker.taskWithUID(uid) : nullptr;
}

} // namespace

SpeedControl::SpeedControl(EngineOps& engine, const ViewState& view, KavoTasker& tasker, const LocalClock& clock)
    : _engine(engine), _view(view), _tasker(tasker), _clock(clock)
{
}

SpeedControl::~SpeedControl() = default;

void SpeedControl::unlimSpeed()
{
    switchSpeedMode(SpeedLimits::unlimited, true, true);
}

void SpeedControl::limitSpeed()
{
    switchSpeedMode(SpeedLimits::manual, false, true);
}

void SpeedControl::autoSpeed()
{
    switchSpeedMode(SpeedLimits::automatic, true, false);
}

// Writes the same mode under both keys. autoSpeed leaves the watcher alone here, because
// loadSpeedControlState goes on to speedLimitChanged, which starts it once both keys are
// automatic.
void SpeedControl::switchSpeedMode(int mode, bool synchronize, bool stopWatcher)
{
    // Read before the writes below; afterwards the old mode is gone and downloadModeChanged could
    // not tell a real change from choosing the same mode again.
    const int64_t old = userDefaults().integerForKey(SpeedLimits::kSpeedLimitType);
    userDefaults().setObject(mode, SpeedLimits::kSpeedLimitType);
    userDefaults().setObject(mode, SpeedLimits::kSpeedUpLimitType);
    if (synchronize)
        userDefaults().synchronize();
    if (stopWatcher)
        stopAutoSpeedLimit();
    updatedDownloadSpeed();
    if (old != mode)
        Q_EMIT downloadModeChanged();
    loadSpeedControlState();
}

void SpeedControl::loadSpeedControlState()
{
    Q_EMIT speedControlStateLoaded();
    speedLimitChanged();
}

// With both directions automatic the watcher is started without a stop first. In the other cases
// it is stopped, then started again if one direction is still automatic.
void SpeedControl::speedLimitChanged()
{
    const bool download = userDefaults().integerForKey(SpeedLimits::kSpeedLimitType) == SpeedLimits::automatic;
    const bool upload = userDefaults().integerForKey(SpeedLimits::kSpeedUpLimitType) == SpeedLimits::automatic;
    if (download && upload) {
        startAutoSpeedLimit();
    } else {
        stopAutoSpeedLimit();
        if (download || upload)
            startAutoSpeedLimit();
    }
    updatedDownloadSpeed();
}

// Nothing is cached: each call reads the defaults, the settings and the clock, so two calls can
// give different limits.
uint32_t SpeedControl::limitedDownloadSpeed() const
{
    return SpeedLimits::limitedDownloadSpeed(userDefaults(), KavoSettingsSingleton::sharedSettingsDictionary(),
                                             _clock.now());
}

uint32_t SpeedControl::limitedUpLoadSpeed() const
{
    return SpeedLimits::limitedUpLoadSpeed(userDefaults(), KavoSettingsSingleton::sharedSettingsDictionary(),
                                           _clock.now());
}

uint32_t SpeedControl::maxDownloadSpeed() const
{
    return SpeedLimits::maxDownloadSpeed(KavoSettingsSingleton::sharedSettingsDictionary());
}

void SpeedControl::updatedDownloadSpeed()
{
    // limitedDownloadSpeed is saturated at the engine's largest limit, so it fits.
    _engine.SetGlobalSpeedLimits(int32_t(limitedDownloadSpeed()), 0);
}

void SpeedControl::initSpeedSheduler()
{
    // Dropping the old timer also drops its pending first tick.
    _speedSchedulerTimer.reset();
    if (!Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "SchedulerSpeedLimitEnable").toBool())
        return;
    _speedSchedulerTimer = std::make_unique<QTimer>();
    // The lambda holds a bare this, which is sound because this object owns the timer and the
    // connection ends with it.
    QObject::connect(_speedSchedulerTimer.get(), &QTimer::timeout, [this] { schedulerSpeedLimit(); });
    _speedSchedulerTimer->start(speedSchedulerInterval);
    // The repeating timer first fires after a full interval; this applies the limit on the next
    // pass of the event loop instead.
    QTimer::singleShot(0, _speedSchedulerTimer.get(), [this] { schedulerSpeedLimit(); });
}

void SpeedControl::schedulerSpeedLimit()
{
    updatedDownloadSpeed();
}

void SpeedControl::autoSpeedLimit(const Platform::Notification& notification)
{
    const Platform::Value& speedUpDown = Platform::lookup(notification.userInfo, SpeedLimits::kSpeedUpDown);
    // A value that is not a number, or is negative, leaves the stored one as it was; zero is
    // accepted. The limit is sent to the engine in either case.
    if (speedUpDown.isNumber() && speedUpDown.toInt64() >= 0)
        userDefaults().setObject(speedUpDown.toInt64(), SpeedLimits::kSpeedUpDown);
    updatedDownloadSpeed();
}

std::vector<SpeedControl::SpeedLimitMenuItem> SpeedControl::taskSpeedLimitMenuItems()
{
    std::vector<SpeedLimitMenuItem> items;
    items.push_back({Platform::localizedStringForKey("menuSpeedUnlim"), 0});
    items.push_back({{}, 0, true});
    // The label is made from bytes per second while the item keeps the plain KB/s number: 750 is
    // formatted from 750000 with the flag off, 1000 from 1000000 with it on.
    for (const int limit : taskSpeedLimits)
        items.push_back({StringFormSize::stringFromSpeedDec(int64_t(limit) * 1000, limit > 750), limit});
    return items;
}

void SpeedControl::changeDownloadSpeedLimitForTask(int tag)
{
    const int32_t bytesPerSecond = SpeedLimits::bytesPerSecondFromKilobytes(tag);
    for (const uint32_t uid : _view.selectedTasksUids()) {
        if (const RVTask::Ptr task = taskWithUID(_tasker, uid))
            task->setSpeedLimitValue(uint32_t(bytesPerSecond));
        // Sent for each selected uid, even when no task record was found for it.
        _engine.SetJobDownloadLimit(uid, bytesPerSecond);
    }
}

void SpeedControl::changeUploadSpeedLimitForTask(int tag)
{
    const int32_t bytesPerSecond = SpeedLimits::bytesPerSecondFromKilobytes(tag);
    for (const uint32_t uid : _view.selectedTasksUids()) {
        if (const RVTask::Ptr task = taskWithUID(_tasker, uid))
            task->setSpeedLimitUValue(uint32_t(bytesPerSecond));
        _engine.SetJobUploadLimit(uid, bytesPerSecond);
    }
}

// The task list's menu goes by the clicked row, other menus by the first selected task. No value
// means there is no task to ask, which differs from a limit of 0.
std::optional<uint32_t> SpeedControl::validateDLTaskSpeedLimit(SpeedLimitMenu menu)
{
    std::optional<uint32_t> uid;
    if (menu == SpeedLimitMenu::taskList) {
        uid = _view.clickedTask();
    } else if (const std::vector<uint32_t>& selected = _view.selectedTasksUids(); !selected.empty()) {
        uid = selected.front();
    }
    const RVTask::Ptr task = uid ? taskWithUID(_tasker, *uid) : nullptr;
    if (!task)
        return std::nullopt;
    // Whole division back to the menu's unit: 250000 gives 250, and anything under 1000 gives 0,
    // the number of the unlimited item.
    return task->speedLimitValue() / 1000;
}

std::optional<uint32_t> SpeedControl::validateULTaskSpeedLimit()
{
    const std::vector<uint32_t>& selected = _view.selectedTasksUids();
    const RVTask::Ptr task = !selected.empty() ? taskWithUID(_tasker, selected.front()) : nullptr;
    if (!task)
        return std::nullopt;
    return task->speedLimitUValue() / 1000;
}
