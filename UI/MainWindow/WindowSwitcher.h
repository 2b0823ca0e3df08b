#pragma once
// Going between the main window and the compact window, which stands in for it: the compact window is made on
// first use and dropped when it closes (its close calls back to end compact mode); an open new-download dialog
// stays the modal child of the main window only while that window is the one shown. Task refreshes reach the
// compact window when it shows that task; rebuilds of its list come in bursts and run once, half a second after
// the last. Also the Preferences command, run once per turn of the event loop however often it is pressed.
// Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/Debouncer.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Shows the compact window a moment later.
inline constexpr const char* SwitchToCompactWindowViewNotification = "SwitchToCompactWindowView";

class KavoCustomWindow;
class QWidget;

// What the switcher needs of the compact window's controller.
class CompactWindowControl {
public:
    virtual ~CompactWindowControl() = default;
    // Where it reads the tasks it shows: the active ones, by ascending priority.
    virtual void setActiveTasks(std::function<std::vector<RVTask::Ptr>()> activeTasks) = 0;
    // Rebuilds its list of tasks and shows the first.
    virtual void initView() = 0;
    // The id of the task it shows; 0 when none.
    virtual uint32_t getCurrenUID() const = 0;
    virtual void updateTask(uint32_t uid) = 0;
    virtual void showWindow() = 0;
    virtual QWidget* window() const = 0;
};

class WindowSwitcher : public QObject {
    Q_OBJECT
public:
    // What the switcher asks of the windows around it; what it tells them are its signals.
    struct Seams {
        // The compact window calls `toFullWindow` when it closes or asks for the main window.
        std::function<std::unique_ptr<CompactWindowControl>(std::function<void()> toFullWindow)> makeCompactWindow;
        std::function<std::vector<RVTask::Ptr>()> activeTasks;
        // The main window; null before launch made it.
        std::function<KavoCustomWindow*()> mainWindow;
        // The new-download dialog's window while the dialog is open, else null.
        std::function<KavoCustomWindow*()> newTaskDialogWindow;
        std::function<bool()> isMainWindowKey;
    };

    explicit WindowSwitcher(Seams seams, QObject* parent = nullptr);
    ~WindowSwitcher() override;

    CompactWindowControl* compactWindowController() const { return _compact.get(); }
    bool isCompactView() const { return _isCompactView; }

    void showCompactWindow();
    void showFullWindow();
    // Compact mode ends and the main window comes back.
    void switchToFullWindowView();
    // From the compact window to the main window, or the other way.
    void switchWindow();
    void updateTaskWithUid(uint32_t uid, bool force = false);
    // The compact window only, when it shows the task.
    void updateCompactTask(uint32_t uid);
    // The compact window, if it still exists then, rebuilds its list half a second after the last call.
    void compactInitView();

    void PreferencesAction();

signals:
    // Back to the main window: the Window menu's switch item says so again.
    void didShowFullWindow();
    // The compact window is about to show: the main window's selection goes.
    void compactWindowWillShow();
    // The compact window went away by the switch: the main window comes forward.
    void mainWindowRequested();
    // A task's row changed; the main window's list refreshes it.
    void taskUpdated(uint32_t uid, bool force);
    // A usage event for the statistics ("CompactView").
    void usageEvent(const char* name);
    // The Preferences command, once per turn of the event loop.
    void preferencesRequested();
    // The compact window began or ceased to stand in for the main window.
    void compactViewChanged(bool compact);

private:
    void setCompactView(bool compact);
    void linkNewTaskDialog();
    // The controller may be in the middle of its window's close: it goes on a later turn.
    void dropCompactWindow();

    Seams _seams;
    std::unique_ptr<CompactWindowControl> _compact;
    bool _isCompactView = false;
    Platform::Debouncer _preferences;
    Platform::Debouncer _compactInitView;
};
