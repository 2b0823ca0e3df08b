#include "App/AppDelegate.h"

#include "App/Log/KavoLogger.h"
#include "App/Seams/WindowSide.h"
#include "App/Speed/ScheduleState.h"
#include "App/Speed/SpeedControl.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The engine's schedule modes.
constexpr int32_t engineFullSpeed = 0;
constexpr int32_t engineDownloadOnly = 1;

bool schedulerEnabled()
{
    return Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), kSchedulerEnabledKey).toBool();
}

bool isUrlTask(const RVTask::Ptr& task)
{
    return task->typeValue() == 0;
}

} // namespace

int AppDelegate::getCurrentScheduleState()
{
    return ScheduleState::currentScheduleState(KavoSettingsSingleton::sharedSettingsDictionary(),
                                               speed().currentTime());
}

void AppDelegate::runScheduledTasksHandler(bool byHelper)
{
    const int state = getCurrentScheduleState();
    std::vector<RVTask::Ptr> scheduled;
    if (_tasker) {
        // allTask comes by ascending priority.
        for (const RVTask::Ptr& task : _tasker->allTask())
            if (task->isScheduledValue())
                scheduled.push_back(task);
    }
    processScheduledTasks(scheduled, state, byHelper);
}

void AppDelegate::runScheduledTasks()
{
    later([this] { windows().showMainWindow(); });
    later([this] { runScheduledTasksHandler(false); });
}

void AppDelegate::processScheduledTasks(const std::vector<RVTask::Ptr>& tasks, int scheduleState, bool byHelper)
{
    if (scheduleState == ScheduleState::invalidGrid) {
        KavoLogger::info("Something wrong with scheduler, state is -1");
        return;
    }
    if (tasks.empty())
        return;
    // Scheduling switched off: every scheduled task goes back to full speed and stops.
    if (!schedulerEnabled())
        scheduleState = ScheduleState::invalidGrid;
    for (const RVTask::Ptr& task : tasks)
        if (!(isUrlTask(task) && task->stateValue() == TaskState::finished))
            processScheduledTask(task, scheduleState);
    if (scheduleState == ScheduleState::nothingToDo)
        KavoLogger::info("Kavo scheduler, state is -2");
    else if (byHelper && scheduleState == ScheduleState::schedulingOff && _stopSchedulerDebouncer)
        _stopSchedulerDebouncer->arm(1000ms, [this] { OnStopSchedulerAction(); });
}

void AppDelegate::processScheduledTask(const RVTask::Ptr& task, int scheduleState)
{
    switch (scheduleState) {
    case ScheduleState::fullSpeed:
        startWithFullSpeedScheduledTask(task);
        break;
    case ScheduleState::downloadOnly:
        startDownloadOnlyScheduledTask(task);
        break;
    case ScheduleState::seedingOnly:
        startSeedingOnlyScheduledTask(task);
        break;
    case ScheduleState::invalidGrid:
        resetScheduledTask(task);
        break;
    default:
        stopScheduledTask(task);
        break;
    }
}

void AppDelegate::startWithFullSpeedScheduledTask(const RVTask::Ptr& task)
{
    startScheduledTask(task, engineFullSpeed);
}

void AppDelegate::startDownloadOnlyScheduledTask(const RVTask::Ptr& task)
{
    startScheduledTask(task, engineDownloadOnly);
}

void AppDelegate::startScheduledTask(const RVTask::Ptr& task, int32_t engineMode)
{
    const int state = task->stateValue();
    if (state == TaskState::finished)
        return;
    const uint32_t uid = task->uidValue();
    engine().SetJobScheduleMode(uid, engineMode);
    if (state == TaskState::suspended || state == TaskState::scheduled) {
        singleTaskStart(uid);
        windows().updateTaskWithUid(uid, false);
    }
}

void AppDelegate::startSeedingOnlyScheduledTask(const RVTask::Ptr& task)
{
    // Seeding concerns task kinds this program does not make: a URL task simply stops.
    if (isUrlTask(task))
        stopScheduledTask(task);
}

void AppDelegate::resetScheduledTask(const RVTask::Ptr& task)
{
    engine().SetJobScheduleMode(task->uidValue(), engineFullSpeed);
    stopScheduledTask(task);
}

void AppDelegate::stopScheduledTask(const RVTask::Ptr& task)
{
    const uint32_t uid = task->uidValue();
    if (const auto url = std::dynamic_pointer_cast<RVUrl>(task); url && !url->isSuportResumeValue())
        url->setIsSuportResumeValue(true);
    singleTaskStop(uid);
}

void AppDelegate::OnStopSchedulerAction()
{
    const Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    if (!Platform::lookup(settings, "OnSchedulerStopEnable").toBool())
        return;
    const int action = int(Platform::lookup(settings, "OnSchedulerStopActionType").toInt64());
    // The machine may shut down or sleep after this: the log says why.
    KavoLogger::info("scheduled period ended: stop action %d", action);
    setCompletedAllAction(action);
    completedAll();
}

void AppDelegate::applyScheduleRulesIfNeed()
{
    if (schedulerEnabled())
        runScheduledTasks();
}

void AppDelegate::scheduleSettingsChanged(const Platform::Notification& notification)
{
    Platform::Value week = Platform::lookup(notification.userInfo, "week");
    later([this, week = std::move(week)] { scheduleSettingsChangedHandler(week); });
}

void AppDelegate::scheduleSettingsChangedHandler(const Platform::Value& week)
{
    HelperSettings::saveWeekDaysSettings(week);
    runScheduledTasksHandler(false);
    checkScheduledTasks();
}

void AppDelegate::checkScheduledTasks()
{
    if (_isTerminateApp || !_scheduledTasksCountDebouncer) {
        if (_scheduledTasksCountDebouncer)
            _scheduledTasksCountDebouncer->cancel();
        checkScheduledTasksHandler();
        return;
    }
    _scheduledTasksCountDebouncer->arm(300ms, [this] { checkScheduledTasksHandler(); });
}

void AppDelegate::checkScheduledTasksHandler()
{
    if (!_tasker)
        return;
    const std::vector<RVTask::Ptr> tasks = _tasker->allTask();
    const auto count =
        std::count_if(tasks.begin(), tasks.end(), [](const RVTask::Ptr& task) { return task->isScheduledValue(); });
    HelperSettings::setValue(HelperSettings::kScheduledTasksCountKey, int64_t(count));
}
