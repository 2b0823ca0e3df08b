#pragma once
// What the controller asks of its windows (main window, task list, tag table, compact and log windows).
// Until the windows exist every call does nothing: nothing shows, and the tag table reports no selection.

#include "Model/Records/RVTask.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Main thread only.
class WindowSide {
public:
    virtual ~WindowSide() = default;

    // Row refresh of a task in the list (and in the compact window when it shows the task).
    virtual void updateTaskWithUid(uint32_t uid, bool force) { (void)uid, (void)force; }
    // Selects the rows of the tag manager's selected tags; false when none is selected (the caller then
    // applies the list filter itself).
    virtual bool reloadTagsTable() { return false; }
    // 100/101 switch the view mode, any other value is the state filter.
    virtual void setStateFilterControl(int filter) { (void)filter; }
    virtual void setVisibleTasks(const std::vector<RVTask::Ptr>& tasks) { (void)tasks; }
    virtual std::string searchString() const { return {}; }
    virtual std::vector<uint32_t> selectedTasksUids() const { return {}; }
    virtual bool isMainWindowKey() const { return false; }
    // Does nothing once quitting has begun.
    virtual void showMainWindow() {}

    // The compact window, when it exists, rebuilds its list.
    virtual void compactInitView() {}
    virtual bool isCompactView() const { return false; }

    // The log window: whether it is open, the task it shows, and closing it.
    virtual bool isLogWindowShowed() const { return false; }
    virtual uint32_t logWindowUid() const { return 0; }
    virtual void closeLogWindow() {}

    // ---- Speed limits ----
    // Reads the stored speed modes and limits into the speed controls, then ends in `speedLimitChanged` as the
    // controls' own change does. Without the windows only the second half remains.
    virtual void loadSpeedControlState(const std::function<void()>& speedLimitChanged) { speedLimitChanged(); }
    // The uid of the task list's row last clicked; none when no row was clicked.
    virtual std::optional<uint32_t> clickedTask() const { return std::nullopt; }
};
