#include "App/AppDelegate.h"

#include "App/Launch/DeferredJobs.h"
#include "App/Schedule/Scheduler.h"
#include "App/Speed/SpeedControl.h"
#include "App/Speed/SpeedScheduleNames.h"
#include "App/Statistics/UsageStatistics.h"
#include "Platform/NotificationCenter.h"

void AppDelegate::initSpeedControl()
{
    SpeedControl::World world;
    world.engine = _engine.get();
    world.windows = _environment.windows.get();
    world.taskWithUID = [this](uint32_t uid) { return _tasker ? _tasker->taskWithUID(uid) : nullptr; };
    world.downloadModeChanged = [this] { statistics().quenloSendDownLoadSpeedLimit(); };
    _speed = std::make_unique<SpeedControl>(std::move(world));
}

void AppDelegate::addSpeedObservers()
{
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const Platform::Notification&) { runScheduledTasks(); }, OnRunScheduledTasks);
    center.addObserver(
        this, [this](const Platform::Notification& note) { scheduler().scheduleSettingsChanged(note); },
        ScheduleSettingsChangedNotification);
    center.addObserver(
        this, [this](const Platform::Notification& note) { speed().autoSpeedLimit(note); }, AutoSpeedLimitNotification);
}
