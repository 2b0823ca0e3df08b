#pragma once
// Windows that record what the speed limits and the scheduler ask of them: the selection and clicked row they
// answer with, the rows refreshed, the main window shown and the speed controls reloaded.

#include "App/Seams/WindowSide.h"
#include "RowRecorder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace AppTests {

class SpeedWindows : public WindowSide, public RowRecorder {
public:
    std::vector<uint32_t> selected;
    std::optional<uint32_t> clicked;
    int mainWindowShown = 0;
    int speedControlsLoaded = 0;

    std::vector<uint32_t> selectedTasksUids() const override { return selected; }
    std::optional<uint32_t> clickedTask() const override { return clicked; }
    void showMainWindow() override { ++mainWindowShown; }
    void loadSpeedControlState(const std::function<void()>& speedLimitChanged) override
    {
        ++speedControlsLoaded;
        speedLimitChanged();
    }
};

} // namespace AppTests
