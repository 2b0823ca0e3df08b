#pragma once
// The speed modes and the global limit the engine gets: the mode actions of the speed controls and the tray,
// the 15-second re-evaluation while the time-window rule is on, the activity notification's limit, and the
// per-task limit menus. The local time the limits are decided by comes from an injected clock, which the
// scheduler reads too. Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EngineOps;
class QTimer;
class WindowSide;

namespace Platform {
struct Notification;
}

class SpeedControl {
public:
    struct World {
        EngineOps* engine = nullptr;
        WindowSide* windows = nullptr;
        // The stored task of a uid; null when there is none (or no store yet).
        std::function<RVTask::Ptr(uint32_t uid)> taskWithUID;
        // The download mode changed (the usage event).
        std::function<void()> downloadModeChanged;
    };

    explicit SpeedControl(World world);
    ~SpeedControl();
    SpeedControl(const SpeedControl&) = delete;
    SpeedControl& operator=(const SpeedControl&) = delete;

    // The local time the limits and the schedule are decided by (tests and benchmarks set their own).
    using Clock = std::function<Platform::Date()>;
    void setClock(Clock clock) { _clock = std::move(clock); }
    Platform::Date currentTime() const { return _clock(); }

    // The mode actions (0 unlimited, 1 manual, 2 automatic), for the speed controls and the tray menu.
    void unlimSpeed();
    void limitSpeed();
    void autoSpeed();
    // The speed controls changed the stored modes.
    void speedLimitChanged();
    // Global limits in bytes per second, as the settings ask for them now; 0 is no limit.
    uint32_t limitedDownloadSpeed() const;
    uint32_t limitedUpLoadSpeed() const;
    uint32_t maxDownloadSpeed() const;
    // Hands the download limit to the engine; the engine's global upload limit stays 0.
    void updatedDownloadSpeed();
    // (Re)starts the 15-second re-evaluation of the limit, only while the time-window rule is on; the first
    // tick comes in the next pass of the main loop.
    void initSpeedSheduler();
    void schedulerSpeedLimit();
    bool isSpeedSchedulerRunning() const { return bool(_speedSchedulerTimer); }
    // AutoSpeedLimitNotification: stores its "SpeedUpDown" when it is 0 or more, then re-applies the limit.
    void autoSpeedLimit(const Platform::Notification& notification);

    // The per-task limit menus: "no limit" (tag 0), a separator, then one item per limit, tagged in KB/s.
    struct SpeedLimitMenuItem {
        std::string title;
        int tag = 0;
        bool isSeparator = false;
    };
    static std::vector<SpeedLimitMenuItem> taskSpeedLimitMenuItems();
    // Applies the item's limit (KB/s; 0 removes it) to every task selected in the main window.
    void changeDownloadSpeedLimitForTask(int tag);
    void changeUploadSpeedLimitForTask(int tag);
    // The tag to tick when a per-task menu opens: the clicked task's limit / 1000 for the task list's menu,
    // the first selected task's for the others; none without a task.
    enum class SpeedLimitMenu { taskList, mainMenu };
    std::optional<uint32_t> validateDLTaskSpeedLimit(SpeedLimitMenu menu);
    std::optional<uint32_t> validateULTaskSpeedLimit();

private:
    void switchSpeedMode(int mode, bool synchronize, bool stopWatcher);
    // The application-activity watcher: nothing watches yet, so "SpeedUpDown" keeps its launch value.
    void startAutoSpeedLimit() {}
    void stopAutoSpeedLimit() {}

    World _world;
    Clock _clock;
    std::unique_ptr<QTimer> _speedSchedulerTimer;
};
