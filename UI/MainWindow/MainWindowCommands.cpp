/*
 * Builds the menus, tray icon, window switcher and bandwidth window, and ties them to the task
 * list, the address side and the main window controller. A chosen item goes through the command
 * table to run(), which checks the command's needs and then calls its function. In the other
 * direction the menus and the preview panel ask back through the overrides at the end, which read
 * the selection anew at each call, so no copy of it is kept here. The order in the constructor
 * matters, since later parts take items or callbacks from earlier ones. The log window, About box
 * and preview are made on first use.
 */
#include "UI/MainWindow/MainWindowCommands.h"

#include "App/Seams/AddressFace.h"
#include "App/Seams/MainWindowFace.h"
#include "App/Seams/TaskListFace.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/ProgramInfo.h"
#include "UI/MainWindow/About/KavoAboutWindowController.h"
#include "UI/MainWindow/ApplicationResponder.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"
#include "UI/MainWindow/CompactWindowController.h"
#include "UI/MainWindow/DockTile.h"
#include "UI/MainWindow/FileReveal.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/SpeedMenu/SpeedLimitMenu.h"
#include "UI/MainWindow/TaskCommands.h"
#include "UI/MainWindow/WindowCentering.h"
#include "UI/MainWindow/WindowSwitcher.h"

#include <QtDBus/QDBusConnection>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSystemTrayIcon>

// Makes the parts in dependency order: the menus first, since the tray takes two of their items,
// and the tray before the bandwidth window, which draws its icon through it. The hooks of the list
// pane come last, when everything they call exists except what is made on first use.
MainWindowCommands::MainWindowCommands(TaskListFace& tasks, AddressFace& address, CompanionFace& companion,
                                       MainWindowFace& app, KavoMainWindowController& controller)
    : _tasks(tasks), _address(address), _app(app), _controller(controller)
{
    // The callbacks below outlive this constructor, so they capture these pointers by value; a
    // reference to one of these locals would dangle once it returns.
    KavoMainWindowController* c = &controller;
    TaskListFace* t = &tasks;
    AddressFace* a = &address;
    _application = std::make_unique<ApplicationResponder>(app);

    // Translates the speed control's items into the menus' own struct. The tag becomes the number
    // of kilobytes, which comes back unchanged through taskSpeedLimitChosen.
    std::vector<MainMenus::TaskSpeedLimitItem> taskSpeedLimits;
    for (const SpeedControl::SpeedLimitMenuItem& limit : SpeedControl::taskSpeedLimitMenuItems())
        taskSpeedLimits.push_back({QString::fromStdString(limit.title), limit.tag, limit.isSeparator});
    // The menus get this object as their source while it is still under construction, so the
    // overrides that read later members have to test them for null.
    _menus = std::make_unique<MainMenus>(*this, std::move(taskSpeedLimits));
    connectCommands();
    // Key and direction are both set before followNewTasks(), so it runs with the complete new
    // sort state.
    connect(_menus.get(), &MainMenus::sortChanged, this, [t](const std::string& key, bool ascending) {
        t->visibleTasks().setSortString(key);
        t->visibleTasks().setSortAsk(ascending);
        t->visibleTasks().followNewTasks();
    });
    connect(_menus.get(), &MainMenus::taskSpeedLimitChosen, this,
            [this](int kilobytes) { _app.speed().changeDownloadSpeedLimitForTask(kilobytes); });
    // Must come before the two lines below: until the settings are read, sortString() and
    // sortAsk() give only the defaults, priority and ascending.
    _menus->initSorting();
    _tasks.visibleTasks().setSortString(_menus->sortString());
    _tasks.visibleTasks().setSortAsk(_menus->sortAsk());
    // Under the title bar; on a global-menu desktop the bar goes to the desktop and takes no room here.
    if (KavoMainWindow* window = controller.window())
        if (auto* column = qobject_cast<QBoxLayout*>(window->layout()))
            column->insertWidget(0, &_menus->menuBar());

    // These callbacks look up windows and tasks when called, not now, so the switcher sees the
    // state of that moment.
    WindowSwitcher::Seams switchSeams;
    // The switcher supplies toFullWindow, the way back to the full window; it is moved into the
    // compact window's seams along with the drag, start and stop callbacks.
    switchSeams.makeCompactWindow = [a, t](std::function<void()> toFullWindow) {
        return std::make_unique<CompactWindowController>(
            CompactWindowController::Seams{[a](const QMimeData& data) { return a->draggingEntered(data); },
                                           [a](const QMimeData& data) { return a->performDragOperation(data); },
                                           std::move(toFullWindow), [t](uint32_t uid) { t->session().TaskStart(uid); },
                                           [t](uint32_t uid) { t->session().singleTaskStop(uid); }});
    };
    switchSeams.activeTasks = [t] { return t->activeTasks(); };
    switchSeams.mainWindow = [c]() -> KavoCustomWindow* { return c->window(); };
    switchSeams.newTaskDialogWindow = [c] { return c->newTaskDialogWindow(); };
    switchSeams.isMainWindowKey = [c] { return c->isMainWindowKey(); };
    _switcher = std::make_unique<WindowSwitcher>(switchSeams);
    connect(_switcher.get(), &WindowSwitcher::compactViewChanged, this,
            [t](bool compact) { t->viewState().setCompactView(compact); });
    // Needs both _switcher and _menus, as it connects the signals of the one to an item of the
    // other.
    connectSwitcher();

    DockTile::Seams traySeams = DockTile::controllerSeams(tasks, companion);
    // Without a speed menu the three speed entries keep whatever controllerSeams() put there.
    if (SpeedLimitMenu* speed = controller.speedMenu()) {
        traySeams.unlimSpeed = speed->miNoSpeedLimit();
        traySeams.limitSpeed = speed->miManualSpeedLimit();
        traySeams.autoSpeed = speed->miSmartSpeed();
    }
    // The tray receives the menu bar's own actions, so choosing one there triggers the same
    // connection and passes through run(). That is why these two commands carry Needs::nothing:
    // they have to work with the main window hidden.
    traySeams.startAllTasks = _menus->item(QStringLiteral("mmiStartAll"));
    traySeams.stopAllTasks = _menus->item(QStringLiteral("mmiStopAll"));
    _dockTile = std::make_unique<DockTile>(traySeams);
    _dockTile->connectToController(tasks, address, companion);
    connect(_dockTile.get(), &DockTile::quitChosen, this, [this] { _application->quit("from the tray"); });
    // Only showing the icon depends on a system tray. The DockTile itself is made in any case,
    // because the bandwidth window hands its icon image to it.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        _dockTile->trayIcon().show();
    _reveal = std::make_unique<FileReveal>(QDBusConnection::sessionBus());
    // The writer is set on TaskLog as a whole, not on one log, so the destructor has to take it
    // back.
    TaskLog::setPasteboardWriter(
        [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });

    KavoSpeedWindowController::Seams speedSeams;
    speedSeams.downloadingTasks = [t] {
        // A local vector: dropping entries from it shortens only what the bandwidth window is
        // given, not the task list's own state.
        std::vector<RVTask::Ptr> tasks = t->downloadingTasks();
        // As the lookups by id, which know no task without one.
        std::erase_if(tasks, [](const RVTask::Ptr& task) { return task->value("uid").isAbsent(); });
        return tasks;
    };
    speedSeams.showMainWindow = [c] { c->showMainWindow(); };
    // Dereferences _dockTile at each image, so the tray must exist before the timer starts below
    // and must outlive the bandwidth window. The member order in the class sees to the latter, as
    // members are destroyed in reverse.
    speedSeams.setApplicationIconImage = [this](const QImage& image) { _dockTile->setApplicationIconImage(image); };
    _speedWindow = std::make_unique<KavoSpeedWindowController>(speedSeams);
    _speedWindow->startSpeedTimer();

    // The pane belongs to the controller, which outlives this object. Each hook set here captures
    // this, so a new one needs its counterpart in the destructor.
    if (TaskListPane* list = controller.taskManager()) {
        TaskListHooks& hooks = list->hooks();
        hooks.quickLookAction = [this] { quickLookAction(); };
        hooks.quickLookReload = [this] { quickLookReload(); };
        hooks.quickLookOrderOut = [this] { quickLookOrderOut(); };
        hooks.selectedTaskDidChange = [this](std::optional<uint32_t> uid) { selectedTaskDidChange(uid); };
        // The click position is ignored; which menu appears depends on the selection alone.
        hooks.menuForEvent = [this](QPoint) { return _menus->menuForTaskList(); };
        // Works on the row's own task id, unlike the menu command for the same action, which takes
        // the first selected task.
        hooks.rows.revealFile = [this](uint32_t uid) { TaskCommands::showInFinderByUID(_tasks, uid, *_reveal); };
    }
}

// Detaches what would still point here afterwards. The members are then destroyed in reverse order
// of declaration: the bandwidth window before the tray it draws on, and the tray before the menus
// whose actions it holds.
MainWindowCommands::~MainWindowCommands()
{
    if (TaskListPane* list = _controller.taskManager()) {
        TaskListHooks& hooks = list->hooks();
        hooks.quickLookAction = {};
        hooks.quickLookReload = {};
        hooks.quickLookOrderOut = {};
        hooks.selectedTaskDidChange = {};
        hooks.menuForEvent = {};
        hooks.rows.revealFile = {};
    }
    TaskLog::setPasteboardWriter(nullptr);
    // The panel is a member and is still alive at this point; without its data source it can't
    // call back into an object that is being taken down.
    if (_preview)
        _preview->setDataSource(nullptr);
}

namespace {

// A shortcut fires whatever its menu showed at its last opening: no command runs over a modal window, and those
// of the list need the main window shown. The tray's commands run whatever the windows show.
enum class Needs { nothing, noModal, mainWindow };

} // namespace

// One row of the command table. Two items may share a row, so a command and its twin in the
// context menu can't drift apart.
struct MainWindowCommands::Command {
    // The item in the menu bar and its twin in the task list's menu, if any.
    const char* outlet;
    const char* twin;
    Needs needs;
    // A plain function pointer, so the lambdas in the table can't capture anything. What they need
    // arrives as self, and the item that was chosen as item.
    void (*perform)(MainWindowCommands& self, QAction& item);
};

// To add a command, add a row: connectCommands() does the wiring and run() the checks. An outlet
// that no menu has is skipped silently, so a misspelt name shows up only as an item that does
// nothing.
const std::vector<MainWindowCommands::Command>& MainWindowCommands::commandTable()
{
    using Self = MainWindowCommands;
    // Shared by the six filter rows. One function suffices because the chosen item itself says
    // which filter it stands for.
    auto filter = [](Self& self, QAction& item) { self._controller.setStateFilterControl(item.data().toInt()); };
    // Static, so the rows stay at fixed addresses for the rest of the run; the connections keep
    // references to them.
    static const std::vector<Command> table = {
        {"mmiNewTask", nullptr, Needs::noModal, [](Self& self, QAction&) { self._address.showAddEditFrame({}); }},
        {"miSwitchToCompact", nullptr, Needs::noModal, [](Self& self, QAction&) { self._switcher->switchWindow(); }},
        {"miCompact", nullptr, Needs::noModal, [](Self& self, QAction&) { self._switcher->showCompactWindow(); }},
        {"mmiKavo", nullptr, Needs::noModal, [](Self& self, QAction&) { self._controller.showMainWindow(); }},
        {"mmiSpeedActivity", nullptr, Needs::noModal, [](Self& self, QAction&) { self._speedWindow->showWindow(); }},
        {"miBringToFront", nullptr, Needs::noModal, [](Self&, QAction&) { bringAllToFront(); }},
        {"mmiSearch", nullptr, Needs::noModal,
         [](Self& self, QAction&) {
             // Leaves the compact view first, since the search field is shown through the main
             // window's controller.
             if (self._switcher->isCompactView())
                 self._switcher->switchToFullWindowView();
             self._controller.showSearchField();
         }},
        {"miPrefs", nullptr, Needs::noModal, [](Self& self, QAction&) { self._switcher->PreferencesAction(); }},
        {"mmiPassMngr", nullptr, Needs::noModal, [](Self& self, QAction&) { self.PasswordManagerAction(); }},
        {"miAbout", nullptr, Needs::noModal, [](Self& self, QAction&) { self.showAboutWindow(); }},
        {"miHelp", nullptr, Needs::noModal, [](Self&, QAction&) { ProgramInfo::showHelpAction(); }},
        {"mmiHomePage", nullptr, Needs::noModal, [](Self&, QAction&) { ProgramInfo::homePageAction(); }},
        {"mmiShowLog", "miShowLog", Needs::noModal, [](Self& self, QAction&) { self.showLogWindow(); }},
        // The log window's lines while it is the key window, else the selected tasks' files.
        {"mmiFileCopy", nullptr, Needs::noModal,
         [](Self& self, QAction&) {
             // Returns at once, so that one Copy never puts the log lines and the files on the
             // clipboard one after the other.
             if (self._logWindow && self._logWindow->isWindowKey())
                 return self._logWindow->copyLogLinesToPasteboard();
             // The row asks only for noModal, because the log window may be in use with the main
             // window hidden. The check for a visible main window is therefore repeated here for
             // the files.
             KavoMainWindow* window = self._controller.window();
             if (window && window->isVisible())
                 TaskCommands::menuCopyFile(self._tasks, self._controller.selectedTasksUids(),
                                            *QGuiApplication::clipboard());
         }},
        {"mmiStart", "miStart", Needs::mainWindow,
         [](Self& self, QAction&) {
             TaskCommands::menuStartAction(self._tasks, self._controller.selectedTasksUids());
         }},
        {"mmiStop", "miStop", Needs::mainWindow,
         [](Self& self, QAction&) { TaskCommands::menuStopAction(self._tasks, self._controller.selectedTasksUids()); }},
        {"mmiEdit", "miEdit", Needs::mainWindow,
         [](Self& self, QAction&) { TaskCommands::menuEditAction(self._tasks, self._controller.selectedTasksUids()); }},
        {"mmiDelete", "miDelete", Needs::mainWindow,
         [](Self& self, QAction&) {
             // The delete action is told which view is showing, as the same command serves the
             // task view and the files view. The argument before it says whether the files go too:
             // false here, true in the row below.
             const bool taskView = self._controller.currentViewMode() == KavoMainWindowController::tasksMode;
             TaskCommands::menuDeleteAction(self._tasks, self._controller.selectedTasksUids(), false, taskView);
         }},
        {"mmiDeleteWithFiles", "miDeleteWithFiles", Needs::mainWindow,
         [](Self& self, QAction&) {
             const bool taskView = self._controller.currentViewMode() == KavoMainWindowController::tasksMode;
             TaskCommands::menuDeleteAction(self._tasks, self._controller.selectedTasksUids(), true, taskView);
         }},
        {"mmiShowInFinder", "miShowInFinder", Needs::mainWindow,
         [](Self& self, QAction&) {
             // With several tasks selected only the first in list order is revealed: for a
             // selection of 7 and 9, task 7. An empty selection does nothing, and the test must
             // stay ahead of front(), which is undefined on an empty vector.
             const std::vector<uint32_t> selection = self._controller.selectedTasksUids();
             if (!selection.empty())
                 TaskCommands::showInFinderByUID(self._tasks, selection.front(), *self._reveal);
         }},
        {"mmiQuickLook", "miQuickLook", Needs::mainWindow, [](Self& self, QAction&) { self.quickLookAction(); }},
        {"mmiUp", "miUp", Needs::mainWindow,
         [](Self& self, QAction&) { TaskCommands::menuPriorUp(self._tasks, self._controller.selectedTasksUids()); }},
        {"mmiDown", "miDown", Needs::mainWindow,
         [](Self& self, QAction&) { TaskCommands::menuPriorDown(self._tasks, self._controller.selectedTasksUids()); }},
        {"mmiTop", "miTop", Needs::mainWindow, [](Self& self, QAction&) { self._tasks.moveSelectedTasksTo(true); }},
        {"mmiBottom", "miBottom", Needs::mainWindow,
         [](Self& self, QAction&) { self._tasks.moveSelectedTasksTo(false); }},
        {"mmiStartAll", nullptr, Needs::nothing, [](Self& self, QAction&) { self._tasks.startAllTasks(); }},
        {"mmiStopAll", nullptr, Needs::nothing, [](Self& self, QAction&) { self._tasks.stopAllTasks(); }},
        {"mmiSelectNone", nullptr, Needs::mainWindow,
         [](Self& self, QAction&) {
             // Select None clears the tag selection along with the task selection.
             self._controller.deselectAll();
             self._controller.deselectTags();
         }},
        {"mmiShowHideTags", nullptr, Needs::mainWindow,
         [](Self& self, QAction&) { self._controller.showHideTagsPanel(); }},
        // The state filters carry their filter as the item's data.
        {"miFilterAll", nullptr, Needs::mainWindow, filter},
        {"miFilterActive", nullptr, Needs::mainWindow, filter},
        {"miFilterPaused", nullptr, Needs::mainWindow, filter},
        {"miFilterCompleted", nullptr, Needs::mainWindow, filter},
        {"miFilterScheduled", nullptr, Needs::mainWindow, filter},
        {"miFilterSeeding", nullptr, Needs::mainWindow, filter},
    };
    return table;
}

// Walks each row's outlet and twin. For the row "mmiStart" and "miStart" both items end up at the
// same command, each passing itself to run(); a null twin is passed over. Call it once only, since
// a second call would make every command run twice per click.
void MainWindowCommands::connectCommands()
{
    for (const Command& command : commandTable())
        for (const char* outlet : {command.outlet, command.twin}) {
            QAction* item = outlet ? _menus->item(QLatin1String(outlet)) : nullptr;
            // Holds the row by reference, which works only because the table is static.
            if (item)
                connect(item, &QAction::triggered, this, [this, &command, item] { run(command, *item); });
        }
}

void MainWindowCommands::connectSwitcher()
{
    KavoMainWindowController* c = &_controller;
    connect(_switcher.get(), &WindowSwitcher::didShowFullWindow, this,
            [this] { _menus->item(QStringLiteral("miCompact"))->setText(Localized::text("menuCompact")); });
    connect(_switcher.get(), &WindowSwitcher::compactWindowWillShow, c, &KavoMainWindowController::deselectAll);
    connect(_switcher.get(), &WindowSwitcher::mainWindowRequested, c, &KavoMainWindowController::showMainWindow);
    // The pane is looked up at each signal because the controller may have none; the update is
    // then dropped.
    connect(_switcher.get(), &WindowSwitcher::taskUpdated, this, [c](uint32_t uid, bool force) {
        if (TaskListPane* list = c->taskManager())
            list->updateTaskWithUid(uid, force);
    });
    connect(_switcher.get(), &WindowSwitcher::usageEvent, this,
            [this](const char* name) { _app.statistics().quenloSendEvent(name); });
    connect(_switcher.get(), &WindowSwitcher::preferencesRequested, c, &KavoMainWindowController::showPrefsWindow);
}

// The single gate for all table commands. Needs::nothing passes both tests, noModal only has to
// pass the first, and mainWindow has to pass both. A refused command ends silently.
void MainWindowCommands::run(const Command& command, QAction& item)
{
    if (command.needs != Needs::nothing && QApplication::activeModalWidget())
        return;
    KavoMainWindow* window = _controller.window();
    if (command.needs == Needs::mainWindow && (!window || !window->isVisible()))
        return;
    command.perform(*this, item);
}

// Held back while the main window has a modal child (the password manager itself among them) or the
// new-download dialog is open.
void MainWindowCommands::PasswordManagerAction()
{
    KavoMainWindow* window = _controller.window();
    // This method is public and can be called without going through run(), so it makes its own
    // checks. The new-download dialog is asked about separately, as it need not be the main
    // window's modal child.
    if ((window && window->modalWnd()) || _app.isNewTaskWindowOpen())
        return;
    _app.showPasswordManager();
}

void MainWindowCommands::bringAllToFront()
{
    // Remembered before the loop, because raising the others would otherwise leave the user's
    // window beneath them.
    QWidget* active = QApplication::activeWindow();
    // Qt counts a minimized window as visible, so both tests are needed to leave minimized windows
    // where they are.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized() && window != active)
            window->raise();
    // The window the user works in stays on top of the others.
    if (active)
        active->raise();
}

// ---- Log window ----

RVTask::Ptr MainWindowCommands::taskWithUID(uint32_t uid) const
{
    return _tasks.taskWithUid(uid);
}

// Fills the window for the current selection at each call. The task is first cleared and then set
// to the first selected one, so with an empty selection no task from an earlier call stays;
// reloadLog() comes last to show the result.
void MainWindowCommands::showLogWindow()
{
    if (!_logWindow) {
        KavoLogWindowController::Seams seams;
        seams.taskWithUID = [this](uint32_t uid) { return taskWithUID(uid); };
        seams.showMainWindow = [this] { _controller.showMainWindow(); };
        _logWindow = std::make_unique<KavoLogWindowController>(seams);
        KavoLogWindowController* log = _logWindow.get();
        // Passes on whether the log window shows and for which task, so that the view state
        // follows it. Connected before the first showWindow() below, so that a change made by that
        // call is caught too.
        connect(log, &KavoLogWindowController::showedChanged, this,
                [this, log] { _tasks.viewState().setLogWindow(log->isWindowShowed(), log->uid()); });
    }
    _logWindow->showWindow();
    _logWindow->setTask(nullptr);
    const std::vector<uint32_t> selection = _controller.selectedTasksUids();
    if (!selection.empty())
        _logWindow->setTask(taskWithUID(selection.front()));
    _logWindow->reloadLog();
}

// Called by the list pane's hook. Until the log window has been asked for there is nothing to
// update; afterwards it follows the selection, and no selection gives it a null task.
void MainWindowCommands::selectedTaskDidChange(std::optional<uint32_t> uid)
{
    if (!_logWindow)
        return;
    _logWindow->setTask(uid ? taskWithUID(*uid) : nullptr);
    _logWindow->reloadLog();
}

// ---- About box ----

void MainWindowCommands::showAboutWindow()
{
    if (!_about) {
        _about = std::make_unique<KavoAboutWindowController>(ProgramInfo::infoDictionary());
        // Centred only when made, so a later call leaves the window where the user moved it.
        centerWindow(_about->window());
    }
    _about->initUI();
    _about->window()->show();
    // show() does nothing for a window that is already open, so raising and activating are what
    // bring it forward on a repeated call.
    _about->window()->raise();
    _about->window()->activateWindow();
}

// ---- Preview ----

std::vector<QUrl> MainWindowCommands::quickLookItems() const
{
    // Built anew at each call, so two calls in a row may differ when the selection changes between
    // them. Without a list pane the result is empty.
    std::vector<QUrl> items;
    if (TaskListPane* list = _controller.taskManager())
        for (const RVTask::Ptr& task : list->getSelectegTasksForQL())
            items.push_back(QUrl::fromLocalFile(QString::fromStdString(task->targetFile())));
    return items;
}

void MainWindowCommands::quickLookAction()
{
    // Tested before the toggle, so with nothing to preview the action neither opens nor hides the
    // panel.
    if (quickLookItems().empty())
        return;
    if (_preview && _preview->isVisible()) {
        _preview->hide();
        return;
    }
    if (!_preview) {
        _preview = std::make_unique<PreviewPanel>();
        // Set once, when the panel is made; the panel is kept after hiding and reused with the
        // same source.
        _preview->setDataSource(this);
    }
    _preview->makeKeyAndOrderFront();
}

void MainWindowCommands::quickLookReload()
{
    if (_preview)
        _preview->reloadData();
}

void MainWindowCommands::quickLookOrderOut()
{
    if (_preview)
        _preview->hide();
}

// The panel's question doubles as the check for an emptied selection: at zero items the panel is
// hidden rather than left showing nothing.
int MainWindowCommands::numberOfPreviewItemsInPreviewPanel(PreviewPanel& panel)
{
    const int count = int(quickLookItems().size());
    if (count == 0)
        panel.hide();
    return count;
}

QUrl MainWindowCommands::previewItemAtIndex(PreviewPanel&, int index)
{
    const std::vector<QUrl> items = quickLookItems();
    // The list may have shrunk since the panel asked for the count. With two items, index 2 gives
    // an empty URL. The sign is tested first, as -1 cast to size_t would become a huge number.
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : QUrl();
}

// Lets the user move through the list while the panel has the keyboard: a key press is passed to
// the list's view, and the panel then reloads in case the selection moved. Other events, such as
// key releases, are left to the panel.
bool MainWindowCommands::previewPanelHandleEvent(PreviewPanel& panel, QKeyEvent& event)
{
    TaskListPane* list = _controller.taskManager();
    if (!list || event.type() != QEvent::KeyPress)
        return false;
    // A fresh event, so that whether the list accepts or ignores it doesn't alter the one the
    // panel is still handling. Only type, key, modifiers and text are carried over; the
    // auto-repeat flag is not.
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text());
    QCoreApplication::sendEvent(list->view(), &copy);
    panel.reloadData();
    // Reported as handled even if the list had no use for the key.
    return true;
}

// The index plays no part: the pane gives one rectangle for the whole selection, and an empty one
// stands for no pane.
QRect MainWindowCommands::sourceFrameOnScreenForPreviewItem(PreviewPanel&, int)
{
    TaskListPane* list = _controller.taskManager();
    return list ? list->getRectForBeginQuickLookPanel() : QRect();
}

// ---- What the menus ask ----

std::vector<uint32_t> MainWindowCommands::selectedTasksUids() const
{
    return _controller.selectedTasksUids();
}

int MainWindowCommands::currentViewMode() const
{
    return _controller.currentViewMode();
}

int MainWindowCommands::currentFilterMode() const
{
    return _controller.currentFilterMode();
}

QMenu* MainWindowCommands::menuSpeedLimit() const
{
    return _controller.speedLimitMenu();
}

std::optional<uint32_t> MainWindowCommands::validateDLTaskSpeedLimit(bool taskList) const
{
    // Turns the menus' flag into the speed control's own enum, so that each of the two submenus
    // gets the limit for its own task.
    return _app.speed().validateDLTaskSpeedLimit(taskList ? SpeedControl::SpeedLimitMenu::taskList
                                                          : SpeedControl::SpeedLimitMenu::mainMenu);
}

QWidget* MainWindowCommands::mainWindow() const
{
    return _controller.window();
}

QWidget* MainWindowCommands::compactWindow() const
{
    // Two things may be absent: the switcher, which is made after the menus that ask here, and the
    // compact window's controller.
    CompactWindowControl* compact = _switcher ? _switcher->compactWindowController() : nullptr;
    return compact ? compact->window() : nullptr;
}

QWidget* MainWindowCommands::bandwidthWindow() const
{
    return _speedWindow ? _speedWindow->window() : nullptr;
}

QWidget* MainWindowCommands::logWindow() const
{
    // Null until showLogWindow() has run once; asking doesn't create the window.
    return _logWindow ? _logWindow->window() : nullptr;
}
