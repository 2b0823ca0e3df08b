#pragma once
// The task lifecycle: the one door through which a task's state changes (it also saves and announces the row),
// the stops the engine still owes an answer for, the task log's texts, the lookup of an engine event's task and
// the engine's jobs of the tasks. The application owns it and hands it what it uses; it never reaches back into
// the application. Main thread only.

#include "App/Seams/EngineOps.h"
#include "Model/Records/RVTask.h"
#include "Model/Records/RVUrl.h"

#include <cstdint>
#include <memory>
#include <vector>

class DeferredJobs;
class KavoTasker;
class TargetFolders;
class TaskIndex;
class TaskLogTexts;
class WindowSide;

// What follows a state change at once. A change amid a handler's other writes brings nothing; the handler saves
// and refreshes once it is done.
enum class StateFollowUp { none, refreshRow, saveAndRefreshRow };

class TaskSession {
public:
    // The task manager is made when launch opens the store: none before.
    TaskSession(const std::unique_ptr<KavoTasker>& tasker, DeferredJobs& engine, TargetFolders& targetFolders,
                WindowSide& windows);
    ~TaskSession();
    TaskSession(const TaskSession&) = delete;
    TaskSession& operator=(const TaskSession&) = delete;

    // The one way a task's state changes: the state, then what follows at once.
    void setTaskState(RVTask& task, int state, StateFollowUp followUp);
    // Saves the store through the task manager.
    void SaveTasks();
    // The task of an event's uid: in the store and not marked deleted; null when there is none.
    RVUrl::Ptr taskWithEventUid(uint32_t uid);

    // The jobs whose stop the engine has not answered yet: a worker's failure meanwhile is the stop's.
    const std::vector<uint32_t>& stopingJobsArray() const { return _stopingJobsArray; }
    void addStopingJob(uint32_t uid);
    // The engine answered the job's stop (or the job is gone).
    void removeStopingJob(uint32_t uid);
    void clearStopingJobs() { _stopingJobsArray.clear(); }
    // Tasks whose stop the engine has not answered yet are stored stopped, not running.
    void keepUnansweredStops();

    // The engine's log-message and status text tables.
    void initMsgDict();
    const TaskLogTexts& logTexts() const { return *_logTexts; }

    // ---- Engine jobs (TaskSessionJobs.cpp) ----
    // Fills the engine's description of a URL task (type 0); nothing for any other task.
    void buildEntity(DownloadEntity& entity, const RVTask::Ptr& task);
    // Hands every stored URL task to the engine, in ascending priority.
    void addTasksToEngine();
    // The job of a stored task, built from it as it stands, with what it downloaded so far.
    void addStoredJob(const RVUrl::Ptr& task, bool startSuspended);
    void removeDeletedTasks();
    // A new task's job: a refusal by the engine is logged and the task stays in the store.
    void handNewTaskToEngine(const RVUrl::Ptr& task);
    // The engine's job of a task made outside the intake (a package, an import, a description), with what it
    // downloaded so far.
    void addJobForTask(const RVUrl::Ptr& task);

private:
    // One stored URL task to the engine, by the launch's state rules; a held job waits (DeferredJobs).
    void addStoredTaskToEngine(const RVUrl::Ptr& task);
    // A task without a target gets one in the Downloads folder, and its package.
    void giveTargetIfNone(RVUrl& url);

    const std::unique_ptr<KavoTasker>& _tasker;
    DeferredJobs& _engine;
    TargetFolders& _targetFolders;
    WindowSide& _windows;
    std::unique_ptr<TaskIndex> _taskIndex;
    std::unique_ptr<TaskLogTexts> _logTexts;
    std::vector<uint32_t> _stopingJobsArray;
};
