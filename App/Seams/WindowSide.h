#pragma once
// The controller's windows (main window, task list, tag table, compact and log windows). Nothing is asked or pushed
// through here any more: the windows follow the application's signals and keep its view state current.

// Main thread only.
class WindowSide {
public:
    virtual ~WindowSide() = default;
};
