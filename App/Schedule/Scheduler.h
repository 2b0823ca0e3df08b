#pragma once
// The hourly scheduler: applies the week grid's state of the present hour to the scheduled tasks (full speed,
// download only, stopped), runs the stop action when the helper's wake-up finds a period ended, and keeps the
// schedule helper's file up to date (the grid, the number of scheduled tasks). It reaches tasks through
// ScheduledTaskControl, reads the time from the clock handed in and tells by a signal when the stop action is due.
// Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <memory>
#include <vector>

class EngineOps;
class LocalClock;
class ScheduledTaskControl;

namespace Platform {
class Debouncer;
} // namespace Platform

class Scheduler : public QObject {
    Q_OBJECT

public:
    Scheduler(EngineOps& engine, ScheduledTaskControl& tasks, const LocalClock& clock);
    ~Scheduler() override;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The schedule state of the present hour (ScheduleState).
    int getCurrentScheduleState();
    // Applies the present hour's state to every scheduled task. `byHelper`: the schedule helper asked (its
    // wake-up), which alone may end a scheduled period with the stop action.
    void runScheduledTasksHandler(bool byHelper);
    // The scripting command and launch: shows the main window and applies the schedule, in a later pass.
    void runScheduledTasks();
    void processScheduledTasks(const std::vector<RVTask::Ptr>& tasks, int scheduleState, bool byHelper);
    void processScheduledTask(const RVTask::Ptr& task, int scheduleState);
    // The scheduler's stop action, when the settings ask for one: stopActionRequested.
    void OnStopSchedulerAction();
    void applyScheduleRulesIfNeed();
    // The preferences stored the schedule (the week grid's week, absent for the switch): in a later pass the grid
    // goes to the helper's file and the schedule is applied again.
    void scheduleSettingsChanged(Platform::Value week);
    void scheduleSettingsChangedHandler(const Platform::Value& week);
    // Writes the number of scheduled tasks into the helper's file 0.3 s after the last call, or at once while
    // quitting (a delayed write would never happen).
    void checkScheduledTasks();
    void checkScheduledTasksHandler();

signals:
    // A scheduled period ended: the chosen completion action (its number in the settings) is to run, through its
    // countdown.
    void stopActionRequested(int action);
    // The main window is to come forward.
    void mainWindowRequested();

private:
    void startWithFullSpeedScheduledTask(const RVTask::Ptr& task);
    void startDownloadOnlyScheduledTask(const RVTask::Ptr& task);
    void startSeedingOnlyScheduledTask(const RVTask::Ptr& task);
    void resetScheduledTask(const RVTask::Ptr& task);
    void stopScheduledTask(const RVTask::Ptr& task);
    void startScheduledTask(const RVTask::Ptr& task, int engineMode);

    EngineOps& _engine;
    ScheduledTaskControl& _tasks;
    const LocalClock& _clock;
    std::unique_ptr<Platform::Debouncer> _scheduledTasksCountDebouncer;
    std::unique_ptr<Platform::Debouncer> _stopSchedulerDebouncer;
};
