#pragma once
// What the controller asks of its windows (main window, task list, tag table, compact and log windows). Rows are
// not pushed through here: the windows follow the task session's signals. Until the windows exist every call
// does nothing: nothing shows.

#include <cstdint>
#include <functional>

// Main thread only.
class WindowSide {
public:
    virtual ~WindowSide() = default;

    // Called once at launch, once the task and tag managers exist: the main window is made and set up.
    virtual void initManagers() {}

    // 100/101 switch the view mode, any other value is the state filter.
    virtual void setStateFilterControl(int filter) { (void)filter; }
    // A download was just added: the next list shown selects its row and scrolls to it.
    virtual void didAddTask(uint32_t uid) { (void)uid; }
    // Does nothing once quitting has begun.
    virtual void showMainWindow() {}

    // At launch: the compact window stands for the application in place of the main window.
    virtual void showCompactWindow() {}

    // Closes the log window.
    virtual void closeLogWindow() {}

    // -- Task control --
    // Clears the task list's selection.
    virtual void deselectAll() {}

    // -- Speed limits --
    // Reads the stored speed modes and limits into the speed controls, then ends in `speedLimitChanged` as the
    // controls' own change does. Without the windows only the second half remains.
    virtual void loadSpeedControlState(const std::function<void()>& speedLimitChanged) { speedLimitChanged(); }

    // -- Tags, filters and search --
    // Clears the search field and hides it.
    virtual void hideSearchField() {}
    // The seeding filter: the main window's item and the application menu's item stay disabled and hidden.
    virtual void showFilterSeeding(bool show) { (void)show; }
    virtual void hideSeedingFilterItem() {}
    // Both sort menus back to their default look: no sort (priority) on, date, name and size off.
    virtual void resetSortMenus() {}
};
