#pragma once
// The compact window, which stands in for the main window: one active task at a time (name, state and size
// line, progress bar, start/pause button), stepped through with two buttons or the arrow keys. Its list of
// tasks is built when first needed and kept until initView, so single updates never reorder it. It only
// displays: starting and stopping go out as notifications, drops go to the controller. Any close saves the
// frame and posts "SwitchToFullWindowView". Main thread only.

#include "UI/Controls/ActionRouter.h"
#include "UI/MainWindow/WindowSwitcher.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KavoElidedLabel;
class KavoHelpButton;
class KavoProgress;
class QAbstractButton;
class QMimeData;
class QPushButton;
class RVCompactWindow;
class RVTask;
class TitleBarButton;

class CompactWindowController : public QObject, public CompactWindowControl, public ActionResponder {
    Q_OBJECT
public:
    // The controller's drag destination: whether a drag is taken, and the drop.
    struct Seams {
        std::function<bool(const QMimeData&)> draggingEntered;
        std::function<bool(const QMimeData&)> performDragOperation;
        // The window closed or asked for the main window: compact mode ends.
        std::function<void()> toFullWindow;
        // The start/pause button: the task shown starts, or stops.
        std::function<void(uint32_t uid)> startTask;
        std::function<void(uint32_t uid)> stopTask;
    };

    explicit CompactWindowController(Seams seams);
    ~CompactWindowController() override;

    void setActiveTasks(std::function<std::vector<RVTask::Ptr>()> activeTasks) override
    {
        _activeTasks = std::move(activeTasks);
    }
    // Rebuilds the list and shows its first task, or the empty state.
    void initView() override;
    uint32_t getCurrenUID() const override { return _currentUID; }
    // Refreshes the window when `uid` is the task it shows.
    void updateTask(uint32_t uid) override;
    void showWindow() override;
    QWidget* window() const override;

    // The active tasks (downloading, finalizing, queued, resumable error) by priority, as ids.
    const std::vector<uint32_t>& tasksArray();
    int currentIndex() const { return _currentIndex; }
    void nextVisibleTask();
    void prevVisibleTask();
    // Starts or stops the task shown, through the controller.
    void changeState();
    // Back to the main window without closing.
    void switchFullWindow();

    // Long texts end in "…", with the whole text as tool tip.
    KavoElidedLabel* lblFileName() const { return _lblFileName; }
    KavoElidedLabel* lblFileSize() const { return _lblFileSize; }
    // The empty-list message, shown instead of the task.
    KavoElidedLabel* lblProgress() const { return _lblProgress; }
    KavoProgress* progress() const { return _progress; }
    QPushButton* btnChangeState() const { return _btnChangeState; }
    QPushButton* btnUp() const { return _btnUp; }
    QPushButton* btnDown() const { return _btnDown; }
    // Opens the help page.
    QAbstractButton* btnHelp() const;
    QAbstractButton* btnClose() const;

    // The Close command closes the window.
    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void windowDidLoad();
    void changeVisibleTask();
    // The record of the task shown; null when none shows or it was deleted since the list was built.
    std::shared_ptr<RVTask> currentTask() const;
    void enableBtns();
    void changeTaskState(RVTask& task);
    QString showStateMess(RVTask& task);
    void setButtonImage(const char* image);
    bool handleWindowEvent(QEvent* event);

    Seams _seams;
    std::function<std::vector<RVTask::Ptr>()> _activeTasks;
    std::optional<std::vector<uint32_t>> _visibleTasks;
    // Their records, in the same order: the task shown is read from its record, never looked up in the store.
    std::vector<std::weak_ptr<RVTask>> _visibleRecords;
    uint32_t _currentUID = 0;
    int _currentIndex = 0;

    std::unique_ptr<RVCompactWindow> _window;
    TitleBarButton* _btnClose = nullptr;
    TitleBarButton* _btnFullWindow = nullptr;
    KavoElidedLabel* _lblFileName = nullptr;
    KavoElidedLabel* _lblFileSize = nullptr;
    KavoElidedLabel* _lblProgress = nullptr;
    KavoProgress* _progress = nullptr;
    QPushButton* _btnChangeState = nullptr;
    QPushButton* _btnUp = nullptr;
    QPushButton* _btnDown = nullptr;
    KavoHelpButton* _btnHelp = nullptr;
};
