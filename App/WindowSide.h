#pragma once
// What the controller asks of its windows (main window, task list, tag table, compact and log windows).
// Until the windows exist every call does nothing: nothing shows, and the tag table reports no selection.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <cstdint>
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

    // ---- Tags, filters and search ----
    // The tag table's selected tags in row order, which the window also makes the tag manager's selection.
    virtual std::vector<RVTag::Ptr> getSelectegTags() { return {}; }
    // Deselects every row of the tag table.
    virtual void deselectTags() {}
    // Whether a notification's sender is one of the tag table's views.
    virtual bool isTagView(const void* object) const
    {
        (void)object;
        return false;
    }
    // Clears the search field and hides it.
    virtual void hideSearchField() {}
    // The seeding filter: the main window's item and the application menu's item stay disabled and hidden.
    virtual void showFilterSeeding(bool show) { (void)show; }
    virtual void hideSeedingFilterItem() {}
    // Both sort menus back to their default look: no sort (priority) on, date, name and size off.
    virtual void resetSortMenus() {}
};
