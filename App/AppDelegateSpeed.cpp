#include "App/AppDelegate.h"

#include "App/Speed/SpeedControl.h"
#include "App/Speed/SpeedScheduleNames.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"

void AppDelegate::initSpeedControl()
{
    SpeedControl::World world;
    world.engine = _environment.engine.get();
    world.windows = _environment.windows.get();
    world.taskWithUID = [this](uint32_t uid) { return _tasker ? _tasker->taskWithUID(uid) : nullptr; };
    world.downloadModeChanged = [this] { quenloSendDownLoadSpeedLimit(); };
    _speed = std::make_unique<SpeedControl>(std::move(world));
}

void AppDelegate::addSpeedObservers()
{
    _scheduledTasksCountDebouncer = std::make_unique<Platform::Debouncer>();
    _stopSchedulerDebouncer = std::make_unique<Platform::Debouncer>();
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const Platform::Notification&) { runScheduledTasks(); }, OnRunScheduledTasks);
    center.addObserver(
        this, [this](const Platform::Notification& note) { scheduleSettingsChanged(note); },
        ScheduleSettingsChangedNotification);
    center.addObserver(
        this, [this](const Platform::Notification& note) { speed().autoSpeedLimit(note); }, AutoSpeedLimitNotification);
}
