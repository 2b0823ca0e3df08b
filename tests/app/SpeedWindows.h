#pragma once
// Windows that record what the speed limits and the scheduler ask of them: the rows refreshed, the main window
// shown and the speed controls reloaded.

#include "CommandedWindows.h"
#include "RowRecorder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace AppTests {

class SpeedWindows : public CommandedWindows, public RowRecorder {
public:
    int mainWindowShown = 0;
    int speedControlsLoaded = 0;

    void showMainWindow() override { ++mainWindowShown; }
    void loadSpeedControlState() override { ++speedControlsLoaded; }
};

} // namespace AppTests
