#pragma once
// The main window's controller: the windows side of the application controller. At launch it builds the window it
// is given (made before it, so that what sits over the window can hold it), places the task list and the tag panel,
// switches the state filter and the view mode, hands the URL field's text and pasted addresses to the application
// controller, and keeps the window's frame. It holds no task data. Main thread only.

#include "App/Seams/CompanionFace.h"
#include "App/Seams/MainWindowFace.h"
#include "App/Seams/TagPanelFace.h"
#include "App/Seams/TaskListFace.h"
#include "Model/Records/RVTask.h"
#include "UI/Controls/ActionRouter.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/About/MirvanePromotion.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AddressFace;
class KavoCustomWindow;
class KavoMainWindow;
class MainWindowCommands;
class QMenu;
class QWidget;
class SpeedLimitMenu;
class TagPane;
class TaskListPane;

class KavoMainWindowController : public QObject, public UrlTextFieldDelegate, public ActionResponder {
    Q_OBJECT
public:
    // The view modes: the task list, and the panel of the second mode.
    static constexpr int tasksMode = 0;
    static constexpr int searchMode = 1;
    static constexpr int tasksModeValue = 100;
    static constexpr int searchModeValue = 101;

    // What the controller is given besides the application: the new-download dialog's window, and the preferences
    // window: `showPrefsWindow` makes it when needed and brings it forward, `openPrefsWindow` answers it while it is
    // shown, else null. Each may be left empty.
    struct Seams {
        std::function<KavoCustomWindow*()> newTaskDialogWindow;
        std::function<void()> showPrefsWindow;
        std::function<QWidget*()> openPrefsWindow;
    };

    // The faces the main window's families reach the application by, made before it launches; the controller
    // keeps them. They forward to the application and its intake (`address`), which outlive this one. The rows
    // follow the task list's session from then on.
    struct Faces {
        std::unique_ptr<TaskListFace> taskList;
        std::unique_ptr<TagPanelFace> tagPanel;
        std::unique_ptr<MainWindowFace> window;
        std::unique_ptr<CompanionFace> companion;
        AddressFace& address;
    };

    // `window` outlives the controller, which takes out of it what it put in and hides it when it ends.
    KavoMainWindowController(KavoMainWindow& window, Faces faces, Seams seams = {});
    ~KavoMainWindowController() override;

    // The new-download dialog's window while the dialog is open, else null.
    KavoCustomWindow* newTaskDialogWindow() const;
    void showPrefsWindow();

    // Null until launch built it.
    KavoMainWindow* window() const { return _taskList ? &_window : nullptr; }
    TaskListPane* taskManager() const { return _taskList.get(); }
    TagPane* tagPane() const { return _tagPane.get(); }
    // The speed-limit button's menu; null until launch made it.
    QMenu* speedLimitMenu() const;
    SpeedLimitMenu* speedMenu() const { return _speedMenu.get(); }
    // The menus, preview, tray and window switching; null until launch made them.
    MainWindowCommands* commands() const { return _commands.get(); }
    int currentFilterMode() const { return _currentFilterMode; }
    int currentViewMode() const { return _currentViewMode; }
    bool isFinishLoad() const { return _isFinishLoad; }

    // The visible list was rebuilt (VisibleTasks::visibleTasksChanged): the task list shows it anew, reading it
    // from the controller's visible tasks.
    virtual void visibleTasksChanged();

    // ---- The windows side ----
    void initManagers();
    // The speed-limit button and menu show the stored modes.
    void loadSpeedControlState();
    void setStateFilterControl(int filter);
    void didAddTask(uint32_t uid);
    // An added task the list showed finished: while the added tasks are still the selection, the next showing of
    // the list brings them into view again.
    void didCompleteTask(uint32_t uid);
    // An added task's row moved without a rebuild: while the added tasks are still the selection, the list
    // brings them into view there.
    void didMoveTask(uint32_t uid);
    std::string searchString() const;
    // The selection the application sees (ViewState): none in the second view mode.
    std::vector<uint32_t> selectedTasksUids() const;
    bool isMainWindowKey() const;
    // In compact mode the compact window comes forward instead.
    void showMainWindow();
    void closeLogWindow();
    // The compact window, when it exists, rebuilds its list.
    void compactInitView();
    bool isCompactView() const;
    void showCompactWindow();
    void deselectAll();
    std::optional<uint32_t> clickedTask() const;
    void deselectTags();
    void hideSearchField();
    void hideSeedingFilterItem();

    // ---- The window's own operations and actions ----
    // Row refresh of a task in the list (and in the compact window when it shows the task).
    void updateTaskWithUid(uint32_t uid, bool force);
    // A task changed, its row in the list aside: the compact window and the speed sampling follow it.
    void followTaskChange(uint32_t uid);
    // Rows came, went or moved without a rebuild: the added tasks are selected when they are there, the empty
    // list's label and the compact window follow.
    void rowsMoved();
    void showAddedRows();
    // Whether the task is one of the added tasks last shown, and they are the selection still.
    bool addedTasksStillSelected(uint32_t uid) const;
    // The promotion a completed download may trigger.
    void showMirvaneAdv(const RVTask::Ptr& task);
    void showSearchField();
    // True when the tag panel is now hidden.
    bool showHideTagsPanel();
    // The URL field's text, spaces and tabs trimmed, to the application controller; the field is emptied.
    void urlControlAction();
    void addTaskAction(const std::string& text);
    // Back to the task list in the second view mode, else the URL field's action.
    void addBackButtonAction();
    void clearSearchResultsButtonAction();
    // The clipboard's addresses: one opens the new-download dialog, several the URL-list dialog.
    void paste();
    // While the search field shows, asks the application controller to hide it.
    void cancel();
    bool isUrlForDownload(const std::string& text) const;
    std::vector<std::string> urlsFromPasteboard() const;
    // Several addresses on the clipboard go to the URL-list dialog (true); else the URL field pastes the text.
    bool isPasteBoardContainsUrls() override;
    void updateEmptyLabel();

    bool respondsToAction(StandardAction action) const override;
    void performAction(StandardAction action, QObject* sender) override;

protected:
    // Drags over the window go to the application controller, which takes addresses, text and files. Closing
    // the window without a tray host minimises it. The application's view follows the window's activation.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void connectWindow();
    void switchModeView();
    // The application's view state follows the list's selection and the view mode.
    void publishSelection();
    void sendUsageEvent(const char* name, int value);

    const Faces _faces;
    const Seams _seams;
    KavoMainWindow& _window;
    std::unique_ptr<TaskListPane> _taskList;
    std::unique_ptr<TagPane> _tagPane;
    std::unique_ptr<SpeedLimitMenu> _speedMenu;
    std::unique_ptr<MainWindowCommands> _commands;
    // Added since the list was last shown; that showing selects them.
    std::vector<uint32_t> _addedTasks;
    // The added tasks the list last selected: one that finishes while they are still the selection moves among the
    // finished rows, and the list follows it there.
    std::vector<uint32_t> _shownAddedTasks;
    int _currentViewMode = tasksMode;
    int _currentFilterMode = -1;
    bool _isFinishLoad = false;
    MirvanePromotion _promotion;
};
