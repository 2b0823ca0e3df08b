/*
 * Turns the week grid's state for the present hour into engine modes, starts and stops of the
 * scheduled tasks. runScheduledTasksHandler fetches the state and the tasks, processScheduledTasks
 * settles the cases that concern them all, and processScheduledTask picks the action for one task.
 * runScheduledTasks and scheduleSettingsChanged put their work off to a later pass of the main
 * loop, while the handlers act at once. Two debouncers delay the stop action and the writing of
 * the task count.
 */
#include "App/Schedule/Scheduler.h"

#include "App/Log/KavoLogger.h"
#include "App/Schedule/ScheduleState.h"
#include "App/Schedule/ScheduledTaskControl.h"
#include "App/Seams/EngineOps.h"
#include "App/Seams/LocalClock.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/Debouncer.h"

#include <QtCore/QTimer>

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

// Keeps references to all three arguments, so they must outlive the scheduler.
Scheduler::Scheduler(EngineOps& engine, ScheduledTaskControl& tasks, const LocalClock& clock)
    : _engine(engine),
      _tasks(tasks),
      _clock(clock),
      _scheduledTasksCountDebouncer(std::make_unique<Platform::Debouncer>()),
      _stopSchedulerDebouncer(std::make_unique<Platform::Debouncer>())
{
}

Scheduler::~Scheduler() = default;

int Scheduler::getCurrentScheduleState()
{
    return ScheduleState::currentScheduleState(KavoSettingsSingleton::sharedSettingsDictionary(), _clock.now());
}

void Scheduler::runScheduledTasksHandler(bool byHelper)
{
    const int state = getCurrentScheduleState();
    processScheduledTasks(_tasks.scheduledTasks(), state, byHelper);
}

void Scheduler::runScheduledTasks()
{
    // The scheduler is the context object of both timers, so a call still pending when it is
    // destroyed is dropped.
    QTimer::singleShot(0, this, [this] { Q_EMIT mainWindowRequested(); });
    QTimer::singleShot(0, this, [this] { runScheduledTasksHandler(false); });
}

void Scheduler::processScheduledTasks(const std::vector<RVTask::Ptr>& tasks, int scheduleState, bool byHelper)
{
    // This check must stay ahead of the switched-off case below, which reuses -1 to mean a reset.
    // A broken grid thus leaves the tasks alone, while a disabled scheduler, whose state arrives
    // as 0, resets them.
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
    // A state of -2 has already gone through the loop and stopped the tasks. The stop action is
    // armed for 0 only, and a disabled scheduler has become -1 by now, so switching scheduling off
    // does not trigger it.
    if (scheduleState == ScheduleState::nothingToDo)
        KavoLogger::info("Kavo scheduler, state is -2");
    else if (byHelper && scheduleState == ScheduleState::schedulingOff)
        _stopSchedulerDebouncer->arm(1000ms, [this] { OnStopSchedulerAction(); });
}

void Scheduler::processScheduledTask(const RVTask::Ptr& task, int scheduleState)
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
    // Takes both 0 and -2. At 14:30, cells 13 and 14 holding 1 and 0 give 0, a period just ended;
    // 0 and 0 give -2. Either way the task stops.
    default:
        stopScheduledTask(task);
        break;
    }
}

void Scheduler::startWithFullSpeedScheduledTask(const RVTask::Ptr& task)
{
    startScheduledTask(task, engineFullSpeed);
}

void Scheduler::startDownloadOnlyScheduledTask(const RVTask::Ptr& task)
{
    startScheduledTask(task, engineDownloadOnly);
}

void Scheduler::startScheduledTask(const RVTask::Ptr& task, int32_t engineMode)
{
    const int state = task->stateValue();
    if (state == TaskState::finished)
        return;
    const uint32_t uid = task->uidValue();
    // The mode is set before the start, so the job does not first run under an old one. A task
    // that is neither suspended nor scheduled gets the new mode without a start.
    _engine.SetJobScheduleMode(uid, engineMode);
    if (state == TaskState::suspended || state == TaskState::scheduled)
        _tasks.startTask(uid);
}

void Scheduler::startSeedingOnlyScheduledTask(const RVTask::Ptr& task)
{
    // Seeding concerns task kinds this program does not make: a URL task simply stops.
    if (isUrlTask(task))
        stopScheduledTask(task);
}

void Scheduler::resetScheduledTask(const RVTask::Ptr& task)
{
    // Puts full speed back, so that a download-only mode set earlier does not stay with the
    // stopped task.
    _engine.SetJobScheduleMode(task->uidValue(), engineFullSpeed);
    stopScheduledTask(task);
}

void Scheduler::stopScheduledTask(const RVTask::Ptr& task)
{
    const uint32_t uid = task->uidValue();
    // The flag is changed before the stop, because stopTask goes through the same checks and
    // questions as a stop by the user.
    if (const auto url = std::dynamic_pointer_cast<RVUrl>(task); url && !url->isSuportResumeValue())
        url->setIsSuportResumeValue(true);
    _tasks.stopTask(uid);
}

void Scheduler::OnStopSchedulerAction()
{
    const Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    // The settings are read when the delay has passed, not when it was armed, so a change made
    // within that second still counts.
    if (!Platform::lookup(settings, "OnSchedulerStopEnable").toBool())
        return;
    const int action = int(Platform::lookup(settings, "OnSchedulerStopActionType").toInt64());
    // The machine may shut down or sleep after this: the log says why.
    KavoLogger::info("scheduled period ended: stop action %d", action);
    Q_EMIT stopActionRequested(action);
}

void Scheduler::applyScheduleRulesIfNeed()
{
    if (schedulerEnabled())
        runScheduledTasks();
}

void Scheduler::scheduleSettingsChanged(Platform::Value week)
{
    // The week moves into the lambda, because the parameter is gone by the time the timer fires.
    QTimer::singleShot(0, this, [this, week = std::move(week)] { scheduleSettingsChangedHandler(week); });
}

void Scheduler::scheduleSettingsChangedHandler(const Platform::Value& week)
{
    HelperSettings::saveWeekDaysSettings(week);
    // Passing false means that a period ended by editing the grid stops the tasks but does not run
    // the stop action.
    runScheduledTasksHandler(false);
    checkScheduledTasks();
}

void Scheduler::checkScheduledTasks()
{
    if (_tasks.isQuitting()) {
        // Drops a delayed write still pending, as the direct call below does its work.
        _scheduledTasksCountDebouncer->cancel();
        checkScheduledTasksHandler();
        return;
    }
    _scheduledTasksCountDebouncer->arm(300ms, [this] { checkScheduledTasksHandler(); });
}

void Scheduler::checkScheduledTasksHandler()
{
    // The tasks are counted at the moment of writing, so a burst of changes ends in one write with
    // the final number.
    HelperSettings::setValue(HelperSettings::kScheduledTasksCountKey, int64_t(_tasks.scheduledTasks().size()));
}
