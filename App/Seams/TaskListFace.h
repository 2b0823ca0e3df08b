#pragma once
// What the task list and its commands ask of the controller: the menus, keys, tray and log window run these over
// the list's selection. The stored tasks are read here, never through the store's managers. Main thread only.

#include "Model/Records/RVTask.h"

#include <cstdint>
#include <vector>

class Prompt;
class TaskSession;
class ViewState;
class VisibleTasks;

class TaskListFace {
public:
    virtual ~TaskListFace() = default;

    // -- What the list shows and keeps current --
    // The task lifecycle, whose signals the list follows.
    virtual TaskSession& session() const = 0;
    virtual VisibleTasks& visibleTasks() const = 0;
    // The selection, the clicked row, the search text.
    virtual ViewState& viewState() const = 0;
    // The questions the commands ask, over the main window.
    virtual Prompt& prompt() const = 0;
    // The search ends, in a later pass: its text is cleared, the field hidden and the list shows every task again.
    virtual void hideSearch() = 0;

    // -- The stored tasks; none until the store is open --
    virtual bool isStoreOpen() const = 0;
    virtual RVTask::Ptr taskWithUid(uint32_t uid) const = 0;
    // In the order of `uids`; null for an id whose task is gone.
    virtual std::vector<RVTask::Ptr> tasksWithUids(const std::vector<uint32_t>& uids) const = 0;
    virtual std::vector<RVTask::Ptr> allTasks() const = 0;
    virtual std::vector<RVTask::Ptr> activeTasks() const = 0;
    virtual std::vector<RVTask::Ptr> downloadingTasks() const = 0;

    // -- Task control --
    // Brings the application forward: its main window, or the compact one in its place, shows.
    virtual void showMainWindow() = 0;
    virtual bool singleTaskStart(const RVTask::Ptr& task) = 0;
    virtual bool singleTaskStop(const RVTask::Ptr& task) = 0;
    virtual void resetRestartQuestion() = 0;
    virtual void startAllTasks() = 0;
    virtual void stopAllTasks() = 0;
    // The tasks go, with their files when asked; the store's lookups forget them at once.
    virtual void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) = 0;

    // -- Priority --
    virtual void setTaskPriority(int step, uint32_t uid) = 0;
    // After priority steps: the priorities are numbered anew and the store keeps its tasks in that order.
    virtual void priorityStepped() = 0;
    virtual void moveSelectedTasksTo(bool top) = 0;
    virtual void priorityChanged() = 0;
};
