#include "UI/MainWindow/MainWindowCommands.h"

#include "App/AppDelegate.h"
#include "App/Speed/SpeedControl.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/NotificationCenter.h"
#include "UI/Controls/Localized.h"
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
#include "UI/MainWindow/ProgramInfo.h"
#include "UI/MainWindow/TaskCommands.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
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

MainWindowCommands::MainWindowCommands(AppDelegate& app, KavoMainWindowController& controller)
    : _app(app), _controller(controller)
{
    KavoMainWindowController* c = &controller;
    AppDelegate* a = &app;
    _application = std::make_unique<ApplicationResponder>(app);

    MainMenus::Seams menuSeams;
    menuSeams.selectedTasksUids = [c] { return c->selectedTasksUids(); };
    menuSeams.taskWithUID = [a](uint32_t uid) { return a->tasker() ? a->tasker()->taskWithUID(uid) : nullptr; };
    menuSeams.currentViewMode = [c] { return c->currentViewMode(); };
    menuSeams.currentFilterMode = [c] { return c->currentFilterMode(); };
    menuSeams.quickLookItems = [this] { return quickLookItems(); };
    menuSeams.menuSpeedLimit = [c] { return c->speedLimitMenu(); };
    for (const SpeedControl::SpeedLimitMenuItem& limit : SpeedControl::taskSpeedLimitMenuItems())
        menuSeams.taskSpeedLimitItems.push_back({QString::fromStdString(limit.title), limit.tag, limit.isSeparator});
    menuSeams.validateDLTaskSpeedLimit = [a](bool taskList) {
        return a->speed().validateDLTaskSpeedLimit(taskList ? SpeedControl::SpeedLimitMenu::taskList
                                                            : SpeedControl::SpeedLimitMenu::mainMenu);
    };
    menuSeams.sortChanged = [a](const std::string& key, bool ascending) {
        a->setSortString(key);
        a->setSortAsk(ascending);
        a->applyFilter();
    };
    menuSeams.mainWindow = [c] { return c->window(); };
    menuSeams.compactWindow = [this] {
        CompactWindowControl* compact = _switcher->compactWindowController();
        return compact ? compact->window() : nullptr;
    };
    menuSeams.bandwidthWindow = [this] { return _speedWindow ? _speedWindow->window() : nullptr; };
    menuSeams.logWindow = [this] { return _logWindow ? _logWindow->window() : nullptr; };
    _menus = std::make_unique<MainMenus>(menuSeams);
    connect(_menus.get(), &MainMenus::itemTriggered, this, &MainWindowCommands::perform);
    connect(_menus.get(), &MainMenus::taskSpeedLimitChosen, this,
            [this](int kilobytes) { _app.speed().changeDownloadSpeedLimitForTask(kilobytes); });
    _menus->initSorting();
    // Their windows are not made yet: the edit dialog, the password manager and preferences.
    for (const char* outlet : {"mmiEdit", "miEdit", "mmiPassMngr", "miPrefs"})
        _menus->setUnavailable(QLatin1String(outlet));
    _app.setSortString(_menus->sortString());
    _app.setSortAsk(_menus->sortAsk());
    // Under the title bar; on a global-menu desktop the bar goes to the desktop and takes no room here.
    if (KavoMainWindow* window = controller.window())
        if (auto* column = qobject_cast<QBoxLayout*>(window->layout()))
            column->insertWidget(0, &_menus->menuBar());

    WindowSwitcher::Seams switchSeams;
    switchSeams.makeCompactWindow = [a] {
        return std::make_unique<CompactWindowController>(
            CompactWindowController::Seams{[a](const QMimeData& data) { return a->draggingEntered(data); },
                                           [a](const QMimeData& data) { return a->performDragOperation(data); }});
    };
    switchSeams.tasker = [a] { return a->tasker(); };
    switchSeams.mainWindow = [c]() -> KavoCustomWindow* { return c->window(); };
    // The new-download dialog is not a window of its own yet.
    switchSeams.newTaskDialogWindow = []() -> KavoCustomWindow* { return nullptr; };
    switchSeams.isMainWindowKey = [c] { return c->isMainWindowKey(); };
    switchSeams.deselectAll = [c] { c->deselectAll(); };
    switchSeams.showMainWindow = [c] { c->showMainWindow(); };
    switchSeams.updateMainWindowTask = [c](uint32_t uid, bool force) {
        if (TaskListPane* list = c->taskManager())
            list->updateTaskWithUid(uid, force);
    };
    switchSeams.didShowFullWindow = [this] {
        _menus->item(QStringLiteral("miCompact"))->setText(Localized::text("menuCompact"));
    };
    switchSeams.sendUsageEvent = [a](const char* name) { a->quenloSendEvent(name); };
    // The preferences window is not made yet.
    switchSeams.showPrefsWindow = [] {};
    _switcher = std::make_unique<WindowSwitcher>(switchSeams);

    _dockTile = std::make_unique<DockTile>(DockTile::controllerSeams(app));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        _dockTile->trayIcon().show();
    _reveal = std::make_unique<FileReveal>(QDBusConnection::sessionBus());
    Platform::NotificationCenter::defaultCenter().addObserver(
        this,
        [this](const Platform::Notification& notification) {
            const Platform::Value& uid = Platform::lookup(notification.userInfo, "taskUID");
            if (uid.isNumber())
                TaskCommands::showInFinderByUID(_app, uint32_t(uid.toInt64()), *_reveal);
        },
        revealInFinderNotification);
    TaskLog::setPasteboardWriter(
        [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });

    KavoSpeedWindowController::Seams speedSeams;
    speedSeams.allTasks = [a] {
        std::vector<RVTask::Ptr> tasks;
        if (a->tasker())
            for (const auto& [uid, task] : a->tasker()->allTasks())
                tasks.push_back(task);
        return tasks;
    };
    speedSeams.showMainWindow = [c] { c->showMainWindow(); };
    speedSeams.setApplicationIconImage = [this](const QImage& image) { _dockTile->setApplicationIconImage(image); };
    _speedWindow = std::make_unique<KavoSpeedWindowController>(speedSeams);
    _speedWindow->startSpeedTimer();

    if (TaskListPane* list = controller.taskManager()) {
        TaskListHooks& hooks = list->hooks();
        hooks.quickLookAction = [this] { quickLookAction(); };
        hooks.quickLookReload = [this] { quickLookReload(); };
        hooks.quickLookOrderOut = [this] { quickLookOrderOut(); };
        hooks.selectedTaskDidChange = [this](std::optional<uint32_t> uid) { selectedTaskDidChange(uid); };
        hooks.menuForEvent = [this](QPoint) { return _menus->menuForTaskList(); };
    }
}

MainWindowCommands::~MainWindowCommands()
{
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (TaskListPane* list = _controller.taskManager()) {
        TaskListHooks& hooks = list->hooks();
        hooks.quickLookAction = {};
        hooks.quickLookReload = {};
        hooks.quickLookOrderOut = {};
        hooks.selectedTaskDidChange = {};
        hooks.menuForEvent = {};
    }
    TaskLog::setPasteboardWriter(nullptr);
    if (_preview)
        _preview->setDataSource(nullptr);
}

void MainWindowCommands::perform(const QString& outlet)
{
    // A shortcut fires whatever its menu showed at its last opening.
    if (QApplication::activeModalWidget())
        return;
    if (performWindowCommand(outlet))
        return;
    KavoMainWindow* window = _controller.window();
    if (!window || !window->isVisible())
        return;
    performTaskCommand(outlet);
}

bool MainWindowCommands::performTaskCommand(const QString& outlet)
{
    const std::vector<uint32_t> selection = _controller.selectedTasksUids();
    const bool taskView = _controller.currentViewMode() == KavoMainWindowController::tasksMode;
    auto is = [&outlet](const char* a, const char* b) {
        return outlet == QLatin1String(a) || outlet == QLatin1String(b);
    };
    if (is("mmiStart", "miStart"))
        TaskCommands::menuStartAction(_app, selection);
    else if (is("mmiStop", "miStop"))
        TaskCommands::menuStopAction(_app, selection);
    else if (is("mmiDelete", "miDelete"))
        TaskCommands::menuDeleteAction(_app, selection, false, taskView);
    else if (is("mmiDeleteWithFiles", "miDeleteWithFiles"))
        TaskCommands::menuDeleteAction(_app, selection, true, taskView);
    else if (is("mmiShowInFinder", "miShowInFinder")) {
        if (!selection.empty())
            TaskCommands::showInFinderByUID(_app, selection.front(), *_reveal);
    } else if (is("mmiQuickLook", "miQuickLook"))
        quickLookAction();
    else if (is("mmiUp", "miUp"))
        TaskCommands::menuPriorUp(_app, selection);
    else if (is("mmiDown", "miDown"))
        TaskCommands::menuPriorDown(_app, selection);
    else if (is("mmiTop", "miTop"))
        _app.moveSelectedTasksTo(true);
    else if (is("mmiBottom", "miBottom"))
        _app.moveSelectedTasksTo(false);
    else if (outlet == QLatin1String("mmiFileCopy"))
        TaskCommands::menuCopyFile(_app, selection, *QGuiApplication::clipboard());
    else if (outlet == QLatin1String("mmiStartAll"))
        _app.startAllTasks();
    else if (outlet == QLatin1String("mmiStopAll"))
        _app.stopAllTasks();
    else if (outlet == QLatin1String("mmiSelectNone")) {
        _controller.deselectAll();
        _controller.deselectTags();
    } else if (outlet == QLatin1String("mmiShowHideTags"))
        _controller.showHideTagsPanel();
    else if (QAction* item = _menus->item(outlet); item && outlet.startsWith(QLatin1String("miFilter")))
        _controller.setStateFilterControl(item->data().toInt());
    else
        return false;
    return true;
}

void MainWindowCommands::bringAllToFront()
{
    QWidget* active = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->isMinimized() && window != active)
            window->raise();
    // The window the user works in stays on top of the others.
    if (active)
        active->raise();
}

bool MainWindowCommands::performWindowCommand(const QString& outlet)
{
    if (outlet == QLatin1String("mmiNewTask"))
        _app.showAddEditFrame({});
    else if (outlet == QLatin1String("miSwitchToCompact"))
        _switcher->switchWindow();
    else if (outlet == QLatin1String("miCompact"))
        _switcher->showCompactWindow();
    else if (outlet == QLatin1String("mmiKavo"))
        _controller.showMainWindow();
    else if (outlet == QLatin1String("mmiSpeedActivity"))
        _speedWindow->showWindow();
    else if (outlet == QLatin1String("miBringToFront"))
        bringAllToFront();
    else if (outlet == QLatin1String("mmiSearch")) {
        if (_switcher->isCompactView())
            _switcher->switchToFullWindowView();
        _controller.showSearchField();
    } else if (outlet == QLatin1String("miPrefs"))
        _switcher->PreferencesAction();
    else if (outlet == QLatin1String("miAbout"))
        showAboutWindow();
    else if (outlet == QLatin1String("miHelp"))
        ProgramInfo::showHelpAction();
    else if (outlet == QLatin1String("mmiHomePage"))
        ProgramInfo::homePageAction();
    else if (outlet == QLatin1String("mmiShowLog") || outlet == QLatin1String("miShowLog"))
        showLogWindow();
    else if (outlet == QLatin1String("mmiFileCopy") && _logWindow && _logWindow->isWindowKey())
        _logWindow->copyLogLinesToPasteboard();
    else
        return false;
    return true;
}

// ---- Log window ----

RVTask::Ptr MainWindowCommands::taskWithUID(uint32_t uid) const
{
    return _app.tasker() ? _app.tasker()->taskWithUID(uid) : nullptr;
}

void MainWindowCommands::showLogWindow()
{
    if (!_logWindow) {
        KavoLogWindowController::Seams seams;
        seams.taskWithUID = [this](uint32_t uid) { return taskWithUID(uid); };
        seams.showMainWindow = [this] { _controller.showMainWindow(); };
        _logWindow = std::make_unique<KavoLogWindowController>(seams);
    }
    _logWindow->showWindow();
    _logWindow->setTask(nullptr);
    const std::vector<uint32_t> selection = _controller.selectedTasksUids();
    if (!selection.empty())
        _logWindow->setTask(taskWithUID(selection.front()));
    _logWindow->reloadLog();
}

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
        centerWindow(_about->window());
    }
    _about->initUI();
    _about->window()->show();
    _about->window()->raise();
    _about->window()->activateWindow();
}

// ---- Preview ----

std::vector<QUrl> MainWindowCommands::quickLookItems() const
{
    std::vector<QUrl> items;
    if (TaskListPane* list = _controller.taskManager())
        for (const RVTask::Ptr& task : list->getSelectegTasksForQL())
            items.push_back(QUrl::fromLocalFile(QString::fromStdString(task->targetFile())));
    return items;
}

void MainWindowCommands::quickLookAction()
{
    if (quickLookItems().empty())
        return;
    if (_preview && _preview->isVisible()) {
        _preview->hide();
        return;
    }
    if (!_preview) {
        _preview = std::make_unique<PreviewPanel>();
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
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : QUrl();
}

bool MainWindowCommands::previewPanelHandleEvent(PreviewPanel& panel, QKeyEvent& event)
{
    TaskListPane* list = _controller.taskManager();
    if (!list || event.type() != QEvent::KeyPress)
        return false;
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text());
    QCoreApplication::sendEvent(list->view(), &copy);
    panel.reloadData();
    return true;
}

QRect MainWindowCommands::sourceFrameOnScreenForPreviewItem(PreviewPanel&, int)
{
    TaskListPane* list = _controller.taskManager();
    return list ? list->getRectForBeginQuickLookPanel() : QRect();
}
