#pragma once
// A fake's share of the windows: the operations the application asks of them by its signals, each doing nothing
// unless the fake records it. The fixture connects them as the program connects the real windows.

#include <cstdint>

namespace AppTests {

class CommandedWindows {
public:
    virtual ~CommandedWindows() = default;

    virtual void initManagers() {}
    virtual void showMainWindow() {}
    virtual void showCompactWindow() {}
    virtual void hideSearchField() {}
    virtual void deselectAll() {}
    virtual void closeLogWindow() {}
    virtual void setStateFilterControl(int filter) { (void)filter; }
    virtual void hideSeedingFilterItem() {}
    virtual void loadSpeedControlState() {}
    virtual void didAddTask(uint32_t uid) { (void)uid; }
};

} // namespace AppTests
