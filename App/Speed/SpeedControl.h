#pragma once
// The speed modes and the global limit the engine gets: the mode actions of the speed controls and the tray,
// the 15-second re-evaluation while the time-window rule is on, the activity notification's limit, and the
// per-task limit menus. The local time the limits are decided by comes from the clock handed in, the tasks from
// the task manager; a new download mode is told by a signal. Main thread only.

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EngineOps;
class KavoTasker;
class LocalClock;
class QTimer;
class ViewState;

namespace Platform {
struct Notification;
}

class SpeedControl : public QObject {
    Q_OBJECT

public:
    // The task manager is none until the store is open: no task has a limit to change until then.
    SpeedControl(EngineOps& engine, const ViewState& view, KavoTasker& tasker, const LocalClock& clock);
    ~SpeedControl() override;
    SpeedControl(const SpeedControl&) = delete;
    SpeedControl& operator=(const SpeedControl&) = delete;

    // The mode actions (0 unlimited, 1 manual, 2 automatic), for the speed controls and the tray menu.
    void unlimSpeed();
    void limitSpeed();
    void autoSpeed();
    // The speed controls changed the stored modes.
    void speedLimitChanged();
    // The speed controls show the stored modes and limits (speedControlStateLoaded), then the modes are applied
    // as a change of the controls applies them.
    void loadSpeedControlState();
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

signals:
    // A mode action changed the download mode.
    void downloadModeChanged();
    // The speed controls are to show the stored modes and limits.
    void speedControlStateLoaded();

private:
    void switchSpeedMode(int mode, bool synchronize, bool stopWatcher);
    // The application-activity watcher: nothing watches yet, so "SpeedUpDown" keeps its launch value.
    void startAutoSpeedLimit() {}
    void stopAutoSpeedLimit() {}

    EngineOps& _engine;
    const ViewState& _view;
    KavoTasker& _tasker;
    const LocalClock& _clock;
    std::unique_ptr<QTimer> _speedSchedulerTimer;
};
