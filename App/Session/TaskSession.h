#pragma once
// The task lifecycle: the one door through which a task's state changes (it also saves and announces the row),
// the stops the engine still owes an answer for, the task log's texts and the lookup of an engine event's task.
// The application owns it and hands it what it uses; it never reaches back into the application. Main thread only.

#include "Model/Records/RVTask.h"
#include "Model/Records/RVUrl.h"

#include <cstdint>
#include <memory>
#include <vector>

class KavoTasker;
class TaskIndex;
class TaskLogTexts;
class WindowSide;

// What follows a state change at once. A change amid a handler's other writes brings nothing; the handler saves
// and refreshes once it is done.
enum class StateFollowUp { none, refreshRow, saveAndRefreshRow };

class TaskSession {
public:
    // The task manager is made when launch opens the store: none before.
    TaskSession(const std::unique_ptr<KavoTasker>& tasker, WindowSide& windows);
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

private:
    const std::unique_ptr<KavoTasker>& _tasker;
    WindowSide& _windows;
    std::unique_ptr<TaskIndex> _taskIndex;
    std::unique_ptr<TaskLogTexts> _logTexts;
    std::vector<uint32_t> _stopingJobsArray;
};
