/*
 * Creates the speed control and links it both ways: its mode changes go to statistics, and auto
 * speed limit notifications go to it. The observer calls speed() for each notification, so
 * initSpeedControl has to run before one arrives.
 */
#include "App/AppDelegate.h"

#include "App/Launch/DeferredJobs.h"
#include "App/Schedule/Scheduler.h"
#include "App/Speed/SpeedControl.h"
#include "App/Speed/SpeedScheduleNames.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "Platform/NotificationCenter.h"

void AppDelegate::initSpeedControl()
{
    _speed = std::make_unique<SpeedControl>(*_engine, _viewState, _store.tasker(), *_environment.clock);
    // statistics() is called when the signal fires, so the service need not exist yet here.
    QObject::connect(_speed.get(), &SpeedControl::downloadModeChanged, _speed.get(),
                     [this] { statistics().quenloSendDownLoadSpeedLimit(); });
}

void AppDelegate::addSpeedObservers()
{
    auto& center = Platform::NotificationCenter::defaultCenter();
    center.addObserver(
        this, [this](const Platform::Notification& note) { speed().autoSpeedLimit(note); }, AutoSpeedLimitNotification);
}
