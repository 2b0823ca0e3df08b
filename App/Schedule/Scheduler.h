#pragma once
// The hourly scheduler: applies the week grid's state of the present hour to the scheduled tasks (full speed,
// download only, stopped), runs the stop action when the helper's wake-up finds a period ended, and keeps the
// schedule helper's file up to date (the grid, the number of scheduled tasks). It reaches tasks through
// ScheduledTaskControl and reads the time from the speed control's clock. Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <functional>
#include <memory>
#include <vector>

class EngineOps;
class QObject;
class ScheduledTaskControl;
class SpeedControl;
class WindowSide;

namespace Platform {
class Debouncer;
struct Notification;
} // namespace Platform

class Scheduler {
public:
    struct World {
        EngineOps* engine = nullptr;
        WindowSide* windows = nullptr;
        ScheduledTaskControl* tasks = nullptr;
        // The clock.
        const SpeedControl* speed = nullptr;
        // Runs the chosen completion action (its number in the settings), through its countdown.
        std::function<void(int action)> stopAction;
    };

    explicit Scheduler(World world);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The schedule state of the present hour (ScheduleState).
    int getCurrentScheduleState();
    // Applies the present hour's state to every scheduled task. `byHelper`: the schedule helper asked (its
    // wake-up), which alone may end a scheduled period with the stop action.
    void runScheduledTasksHandler(bool byHelper);
    // "OnRunScheduledTasks" and launch: shows the main window and applies the schedule, in a later pass.
    void runScheduledTasks();
    void processScheduledTasks(const std::vector<RVTask::Ptr>& tasks, int scheduleState, bool byHelper);
    void processScheduledTask(const RVTask::Ptr& task, int scheduleState);
    // The scheduler's stop action: the chosen completion action, through its countdown.
    void OnStopSchedulerAction();
    void applyScheduleRulesIfNeed();
    // "ScheduleSettingsChangedNotification": the grid goes to the helper's file, the schedule is applied again.
    void scheduleSettingsChanged(const Platform::Notification& notification);
    void scheduleSettingsChangedHandler(const Platform::Value& week);
    // Writes the number of scheduled tasks into the helper's file 0.3 s after the last call, or at once while
    // quitting (a delayed write would never happen).
    void checkScheduledTasks();
    void checkScheduledTasksHandler();

private:
    void startWithFullSpeedScheduledTask(const RVTask::Ptr& task);
    void startDownloadOnlyScheduledTask(const RVTask::Ptr& task);
    void startSeedingOnlyScheduledTask(const RVTask::Ptr& task);
    void resetScheduledTask(const RVTask::Ptr& task);
    void stopScheduledTask(const RVTask::Ptr& task);
    void startScheduledTask(const RVTask::Ptr& task, int engineMode);

    World _world;
    std::unique_ptr<Platform::Debouncer> _scheduledTasksCountDebouncer;
    std::unique_ptr<Platform::Debouncer> _stopSchedulerDebouncer;
    // Work for a later pass of the main loop runs only while this lives.
    std::unique_ptr<QObject> _laterContext;
};
