/*
 * Ties the main window's widgets to the application's faces, in two stages. Construction only
 * connects to the task session and the visible tasks; initManagers() later builds the panes, the
 * speed menu and the commands, so the handlers connected first check for null pointers. From then
 * on, session and list signals refresh the rows, the compact window and the empty-list label,
 * while user input goes out through the faces. Two lists of uids carry newly added tasks from
 * didAddTask() to the next showing of the list, which selects them. setStateFilterControl() is the
 * one place where the filter and the view mode change.
 */
#include "UI/MainWindow/MainWindowController.h"

#include "App/Seams/AddressFace.h"
#include "App/Seams/CompanionFace.h"
#include "App/Seams/MainWindowFace.h"
#include "App/Seams/TagPanelFace.h"
#include "App/Seams/TaskListFace.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/ImageStore.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/Bandwidth/KavoSpeedWindowController.h"
#include "UI/MainWindow/ClipboardPasteboard.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/ModifierKeys.h"
#include "UI/MainWindow/SpeedMenu/SpeedLimitMenu.h"
#include "UI/MainWindow/UrlDetection.h"
#include "UI/MainWindow/UrlDrops.h"
#include "UI/MainWindow/WindowCentering.h"
#include "UI/MainWindow/WindowSwitcher.h"

#include <QtCore/QMimeData>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <utility>

namespace {

// The image names are also kept as dynamic properties on the button, because a QIcon cannot tell
// which names its pixmaps came from. The pressed image fills the icon's Active mode.
void setButtonImages(QToolButton* button, const char* image, const char* pressedImage)
{
    QIcon icon;
    icon.addPixmap(ImageStore::named(image), QIcon::Normal);
    icon.addPixmap(ImageStore::named(pressedImage), QIcon::Active);
    button->setIcon(icon);
    button->setProperty("image", image);
    button->setProperty("pressedImage", pressedImage);
}

} // namespace

KavoMainWindowController::KavoMainWindowController(KavoMainWindow& window, Faces faces, Seams seams)
    : _faces(std::move(faces)), _seams(std::move(seams)), _window(window)
{
    // Read from _faces, not from the parameter: `faces` was moved from in the initialiser list and
    // its pointers are null by now.
    TaskSession& session = _faces.taskList->session();
    // The list hears of changes from the visible tasks; the compact window and the speed sampling from here.
    connect(&session, &TaskSession::taskChanged, this, &KavoMainWindowController::followTaskChange);
    connect(&session, &TaskSession::tasksProgressed, this, [this](const std::vector<uint32_t>& uids) {
        for (uint32_t uid : uids)
            followTaskChange(uid);
    });
    // The end of an edit is the one session signal here that refreshes the row itself, and it does
    // so with force set. Plain changes and progress go through followTaskChange(), which leaves
    // the list's row alone.
    connect(&session, &TaskSession::editFinished, this, [this](uint32_t uid) { updateTaskWithUid(uid, true); });
    connect(&session, &TaskSession::tasksChanged, this, &KavoMainWindowController::compactInitView);
    const VisibleTasks& visible = _faces.taskList->visibleTasks();
    // The main list reloads and selects the added tasks before the compact window rebuilds its own
    // list.
    connect(&visible, &VisibleTasks::visibleTasksChanged, this, [this] {
        visibleTasksChanged();
        compactInitView();
    });
    // Queued: the list takes the change first.
    for (const auto rowsMoved : {&VisibleTasks::rowsInserted, &VisibleTasks::rowsRemoved, &VisibleTasks::rowMoved})
        connect(&visible, rowsMoved, this, &KavoMainWindowController::rowsMoved, Qt::QueuedConnection);

    // didCompleteTask() must look at the selection before a later showing of the list changes it.
    // The task is fetched by uid only while the store is open.
    connect(&session, &TaskSession::taskCompleted, this, [this](uint32_t uid) {
        didCompleteTask(uid);
        if (_faces.taskList->isStoreOpen())
            showMirvaneAdv(_faces.taskList->taskWithUid(uid));
    });
}

KavoMainWindowController::~KavoMainWindowController()
{
    // The window outlives its controller: nothing left in it reaches the controller or its panes, and it goes out of
    // sight with them.
    _window.removeEventFilter(this);
    ActionRouter::setWindowController(&_window, nullptr);
    _window.urlTextControl()->setDelegate(nullptr);
    // The panes go before the window hides, so that nothing of theirs answers its events.
    _commands.reset();
    _speedMenu.reset();
    // From here window() answers null, so methods that check it first, such as
    // setStateFilterControl() and showMainWindow(), return early during the rest of the teardown.
    _taskList.reset();
    _tagPane.reset();
    _window.hide();
}

KavoCustomWindow* KavoMainWindowController::newTaskDialogWindow() const
{
    // Calling an empty std::function throws, so the seam is tested before use. The dialog's state
    // is asked second, and the seam is called only while the dialog is open.
    if (!_seams.newTaskDialogWindow || !_faces.window->isNewTaskWindowOpen())
        return nullptr;
    return _seams.newTaskDialogWindow();
}

void KavoMainWindowController::showPrefsWindow()
{
    if (_seams.showPrefsWindow)
        _seams.showPrefsWindow();
}

// The order matters: the panes come first, since placePanes() needs both views, and the commands
// come last, since they are handed this controller. Until _commands is set, the compact window and
// speed sampling calls do nothing.
void KavoMainWindowController::buildWindow()
{
    _window.setExcludedFromWindowsMenu(true);
    ActionRouter::setWindowController(&_window, this);
    // Setting _taskList is what makes window() answer non-null, so the methods guarded by it come
    // alive here, before the rest of the window is connected.
    _taskList = makeTaskListPane(*_faces.taskList, _faces.window->statistics(), &_window);
    _tagPane = makeTagPane(*_faces.tagPanel, *_faces.taskList, &_window, [this] { deselectAll(); });
    _window.placePanes(_tagPane->view(), _taskList->view());
    const TaskListManager& list = _taskList->list();
    connect(&list, &TaskListManager::selectionChanged, this, &KavoMainWindowController::publishSelection);
    connect(&list, &TaskListManager::taskClicked, this,
            [this] { _faces.taskList->viewState().setClickedTask(clickedTask()); });
    connect(&list, &TaskListManager::taskMoved, this, &KavoMainWindowController::didMoveTask);
    // The menu's callbacks hold a reference to the face, not to the controller. The face is owned
    // by _faces, and the destructor resets _speedMenu before the members go, so the reference
    // stays valid as long as the menu does.
    MainWindowFace& app = *_faces.window;
    _speedMenu = std::make_unique<SpeedLimitMenu>(
        SpeedLimitMenu::Seams{[&app] { app.speed().unlimSpeed(); },
                              [&app] { app.speed().limitSpeed(); },
                              [&app] { app.speed().autoSpeed(); },
                              [&app] { app.speed().speedLimitChanged(); },
                              [&app] { app.statistics().quenloSendDownLoadSpeedLimit(); },
                              [&app] { app.statistics().quenloSendUpLoadSpeedLimit(); },
                              {}},
        &_window);
    _window.placeSpeedLimitButton(_speedMenu->speedLimitButton());
    _window.urlTextControl()->setDelegate(this);
    // -1 matches no filter that initManagers() asks for. Its setStateFilterControl(0) therefore
    // finds 0 different from -1 and runs in full; with 0 stored here it would return early and
    // leave the menu, button text and view unset.
    _currentFilterMode = -1;
    connectWindow();
    _commands = std::make_unique<MainWindowCommands>(*_faces.taskList, _faces.address, *_faces.companion,
                                                     *_faces.window, *this);
}

QMenu* KavoMainWindowController::speedLimitMenu() const
{
    return _speedMenu ? _speedMenu->menuSpeedLimit() : nullptr;
}

void KavoMainWindowController::connectWindow()
{
    KavoMainWindow* window = &_window;
    connect(window, &KavoMainWindow::filterItemChosen, this, &KavoMainWindowController::setStateFilterControl);
    connect(window->urlTextControl(), &QLineEdit::returnPressed, this, &KavoMainWindowController::urlControlAction);
    connect(window->addBackButton(), &QToolButton::clicked, this, &KavoMainWindowController::addBackButtonAction);
    connect(window->clearSearchResultsButton(), &QToolButton::clicked, this,
            &KavoMainWindowController::clearSearchResultsButtonAction);
    // textEdited comes only from the user's typing, not from clear() or setText(). Emptying the
    // field in code therefore starts no search and leaves the stored search string as it is.
    connect(window->searchText(), &QLineEdit::textEdited, this, [this](const QString& text) {
        _faces.taskList->viewState().setSearchString(text.toStdString());
        _faces.taskList->visibleTasks().searchAction();
    });
    connect(window, &KavoMainWindow::escapePressed, this, &KavoMainWindowController::cancel);
    connect(window->searchText(), &RVSearchField::cancelPressed, this, [this] { _faces.taskList->hideSearch(); });
    // The launcher counts downloads finished while the window was away.
    connect(window, &KavoMainWindow::activated, this, [this] { _faces.window->clearBadge(); });
    // Without this Qt delivers no drag events to the window, and the drop handling at the end of
    // eventFilter() would have nothing to act on.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

void KavoMainWindowController::initManagers()
{
    // The once-per-run promotion flag is set here and nothing clears it: no download brings up the promotion.
    _promotion.setMirvaneAdvConsidered();
    buildWindow();
    // The window is centred only when no stored frame could be restored. Saving is switched on
    // after this, so the stored frame is read before new positions are recorded.
    if (!FrameAutosave::restoreFrame(&_window, FrameAutosave::KavoMainWindow))
        centerWindow(&_window);
    // Kept at every move and resize: the program may end by a signal with the window still open.
    FrameAutosave::setFrameAutosaveName(&_window, FrameAutosave::KavoMainWindow);
    // Runs while _isFinishLoad is still false, so this first choice of filter is not reported as a
    // usage event.
    setStateFilterControl(0);
    // Only a stored value that reads as false calls showHideTagsPanel(). An absent key and a
    // stored true both leave the panel as it was built.
    const Platform::Value visibleTags = Platform::UserDefaults::standardUserDefaults().objectForKey("VisibleTagsPanel");
    if (!visibleTags.isAbsent() && !visibleTags.toBool())
        showHideTagsPanel();
    _window.searchText()->hide();
    _window.searchText()->setPlaceholderText(Localized::text("FilterPlaceholder"));
    _window.urlTextControl()->setPlaceholderText(Localized::text("UrlPlaceHolderTEVU"));
    _window.urlTextControl()->setFocus();
    // Last, so that only filter and view changes made after launch are reported.
    _isFinishLoad = true;
}

void KavoMainWindowController::loadSpeedControlState()
{
    if (_speedMenu)
        _speedMenu->loadSpeedControlState();
}

void KavoMainWindowController::followTaskChange(uint32_t uid)
{
    // A task that changed may be downloading: the speed sampling wakes if it sleeps.
    if (_commands) {
        _commands->speedWindow().resumeSampling();
        _commands->switcher().updateCompactTask(uid);
    }
}

void KavoMainWindowController::updateTaskWithUid(uint32_t uid, bool force)
{
    // A task that changed may be downloading: the speed sampling wakes if it sleeps.
    if (_commands)
        _commands->speedWindow().resumeSampling();
    // Through the compact window, which passes it on to the list.
    if (_commands)
        return _commands->switcher().updateTaskWithUid(uid, force);
    // Reached only while there are no commands. The return above matters: the switcher already
    // passes the change to the list, and falling through would refresh the row twice.
    if (_taskList)
        _taskList->updateTaskWithUid(uid, force);
}

// Takes two kinds of number. 100 and 101 switch the view mode and keep the filter; other values
// are filters and also bring back the task list. From filter 2, a call with 101 gives view mode 1
// with filter 2 kept, and a following 100 shows filter 2 again.
void KavoMainWindowController::setStateFilterControl(int filter)
{
    if (!window())
        return;
    bool changed = false;
    if (filter == searchModeValue || filter == tasksModeValue) {
        const int mode = filter == searchModeValue ? searchMode : tasksMode;
        changed = _currentViewMode != mode;
        _currentViewMode = mode;
        if (!changed)
            return;
    } else {
        // Compared before the fields are overwritten. The view mode counts too: choosing filter 2
        // while the second mode shows filter 2 as kept is still a change, because the task list
        // has to come back.
        const bool same = _currentViewMode == tasksMode && _currentFilterMode == filter;
        changed = !same;
        _currentViewMode = tasksMode;
        _currentFilterMode = filter;
        if (same)
            return;
    }
    // Every item is unchecked first, so that at most the chosen one ends up checked, including
    // when filterItem() finds none.
    for (QAction* item : _window.filterMenu()->actions())
        item->setChecked(false);
    QAction* taken = nullptr;
    if (_currentViewMode == searchMode) {
        taken = _window.filterItem(KavoMainWindow::searchViewMode);
    } else {
        // Also runs on a return by tasksModeValue, where it passes the kept filter on again.
        _faces.taskList->visibleTasks().followNewTasks(_currentFilterMode);
        _window.urlTextControl()->clear();
        taken = _window.filterItem(_currentFilterMode);
    }
    if (taken) {
        taken->setChecked(true);
        _window.filterAndModeButton()->setText(taken->text());
        _window.filterAndModeButton()->adjustSize();
    }
    deselectAll();
    switchModeView();
    // selectedTasksUids() depends on the view mode as well as on the list, so the mode switch can
    // change its answer without any signal from the list. It is published by hand once the new
    // mode is in place.
    publishSelection();
    updateEmptyLabel();
    if (changed && _isFinishLoad) {
        // The argument, not the resulting mode, picks the event: filter 3 sends SwitchFilterMode
        // with 3, while 101 sends SwitchViewMode with 1.
        if (filter < tasksModeValue)
            sendUsageEvent("SwitchFilterMode", _currentFilterMode);
        else
            sendUsageEvent("SwitchViewMode", _currentViewMode);
    }
}

// Works from _currentViewMode, so the caller sets that first. It also uses _taskList unchecked,
// relying on the window() test in setStateFilterControl().
void KavoMainWindowController::switchModeView()
{
    deselectAll();
    KavoMainWindow* window = &_window;
    const bool searching = _currentViewMode == searchMode;
    if (searching)
        window->urlTextControl()->clear();
    // The button has two roles, and addBackButtonAction() picks one by the same view mode. Image
    // and tooltip must change with it, or the button would show one action and perform the other.
    setButtonImages(window->addBackButton(), searching ? "UrlBack" : "UrlAdd",
                    searching ? "UrlBackPress" : "UrlAddPress");
    window->addBackButton()->setToolTip(Localized::text(searching ? "toolTipStopAndBack" : "toolTipAddNewTask"));
    window->splitView()->setHidden(searching);
    window->tSearchView()->setHidden(!searching);
    // Focus follows the visible part: the list when the split view shows, the URL field when the
    // list is hidden.
    if (!searching)
        _taskList->view()->setFocus();
    window->urlTextControl()->setFocus();
}

void KavoMainWindowController::publishSelection()
{
    _faces.taskList->viewState().setSelectedTasksUids(selectedTasksUids());
}

void KavoMainWindowController::sendUsageEvent(const char* name, int value)
{
    _faces.window->statistics().quenloSendEventWithNumberValue(name, Platform::Value(int64_t(value)));
}

void KavoMainWindowController::visibleTasksChanged()
{
    if (!_taskList)
        return;
    // The reload goes first so that the added tasks have rows by the time showAddedRows() selects
    // them.
    _taskList->reloadData();
    showAddedRows();
}

void KavoMainWindowController::rowsMoved()
{
    // The connection is queued and made before the panes exist, so a call can arrive with no list.
    // No reload is needed here, since the list has already taken the row change itself.
    if (!_taskList)
        return;
    showAddedRows();
    compactInitView();
}

void KavoMainWindowController::showAddedRows()
{
    // The waiting uids become the shown batch before the list selects them. After didAddTask(7)
    // and didAddTask(8), the next showing selects 7 and 8 and leaves nothing waiting, so a later
    // showing does not override what the user selects next.
    if (!_addedTasks.empty()) {
        _shownAddedTasks = std::exchange(_addedTasks, {});
        _taskList->selectAndShow(_shownAddedTasks);
    }
    updateEmptyLabel();
}

void KavoMainWindowController::didAddTask(uint32_t uid)
{
    _addedTasks.push_back(uid);
}

bool KavoMainWindowController::addedTasksStillSelected(uint32_t uid) const
{
    // A batch still waiting means the shown one is about to be replaced, so the answer is no. It
    // is also no for a uid outside the shown batch.
    if (!_addedTasks.empty() ||
        std::find(_shownAddedTasks.begin(), _shownAddedTasks.end(), uid) == _shownAddedTasks.end())
        return false;
    std::vector<uint32_t> selected = selectedTasksUids();
    std::vector<uint32_t> shown = _shownAddedTasks;
    // Sorted copies are compared because the list may report the selection in another order. Shown
    // {7, 3} against selected {3, 7} gives true; against {3} alone it gives false. In the second
    // view mode the selection reads as empty, which also gives false.
    std::sort(selected.begin(), selected.end());
    std::sort(shown.begin(), shown.end());
    return selected == shown;
}

void KavoMainWindowController::didCompleteTask(uint32_t uid)
{
    // Only queues the shown batch again; the next showAddedRows() does the selecting. The
    // assignment drops no waiting uid, because the test is true only when _addedTasks is empty.
    if (addedTasksStillSelected(uid))
        _addedTasks = _shownAddedTasks;
}

void KavoMainWindowController::didMoveTask(uint32_t uid)
{
    // Acts at once and queues nothing. If didCompleteTask() has just queued the batch again, the
    // test fails here and the queued rowsMoved() brings the tasks into view instead.
    if (_taskList && addedTasksStillSelected(uid))
        _taskList->selectAndShow(_shownAddedTasks);
}

void KavoMainWindowController::updateEmptyLabel()
{
    QLabel* label = _window.emptyLabel();
    label->clear();
    if (_currentViewMode == searchMode) {
        label->hide();
        return;
    }
    // As the list's last rebuild found the store: fetching every task again here would double a rebuild's cost.
    const bool noTasks = !_faces.taskList->isStoreOpen() || !_faces.taskList->visibleTasks().storeHeldTasks();
    // An empty store and a filter that matches nothing get different texts. With tasks in the
    // store and zero rows, the second text shows; with at least one row, the label stays empty and
    // hidden.
    if (noTasks)
        label->setText(Localized::text("emptyListLabel1"));
    else if (_taskList->rowCount() == 0)
        label->setText(Localized::text("emptyListLabel"));
    label->setVisible(noTasks || _taskList->rowCount() == 0);
}

std::string KavoMainWindowController::searchString() const
{
    return window() ? _window.searchText()->text().toStdString() : std::string();
}

std::vector<uint32_t> KavoMainWindowController::selectedTasksUids() const
{
    if (!_taskList || _currentViewMode == searchMode)
        return {};
    return _taskList->selectedUIDs();
}

bool KavoMainWindowController::isMainWindowKey() const
{
    return window() && _window.isActiveWindow();
}

void KavoMainWindowController::showMainWindow()
{
    if (!window() || _faces.window->isTerminateApp())
        return;
    CompactWindowControl* compact = _commands ? _commands->switcher().compactWindowController() : nullptr;
    QWidget* shown = &_window;
    // Both conditions are needed: when compact mode is on but its window does not exist, the main
    // window comes forward instead.
    if (compact && _commands->switcher().isCompactView()) {
        compact->showWindow();
        shown = compact->window();
    } else {
        _window.makeKeyAndOrderFront();
    }
    QApplication::alert(shown);
    // Done last, so that open preferences end up above the window just brought forward.
    if (QWidget* prefs = _seams.openPrefsWindow ? _seams.openPrefsWindow() : nullptr) {
        prefs->raise();
        prefs->activateWindow();
    }
}

void KavoMainWindowController::compactInitView()
{
    if (_commands)
        _commands->switcher().compactInitView();
}

bool KavoMainWindowController::isCompactView() const
{
    return _commands && _commands->switcher().isCompactView();
}

void KavoMainWindowController::showCompactWindow()
{
    if (!_commands)
        return;
    // The compact window comes before the close. Where there is no tray, eventFilter() turns a
    // close into a minimise unless isCompactView() is true.
    _commands->switcher().showCompactWindow();
    _window.close();
}

void KavoMainWindowController::closeLogWindow()
{
    if (KavoLogWindowController* log = _commands ? _commands->logWindowController() : nullptr)
        log->close();
}

void KavoMainWindowController::deselectAll()
{
    if (_taskList)
        _taskList->deselectAll();
}

std::optional<uint32_t> KavoMainWindowController::clickedTask() const
{
    return _taskList ? _taskList->clickedTask() : std::nullopt;
}

void KavoMainWindowController::deselectTags()
{
    if (_tagPane)
        _tagPane->deselectTags();
}

void KavoMainWindowController::showSearchField()
{
    RVSearchField* field = _window.searchText();
    // A field already on show is left alone, so a repeated call does not select the text the user
    // is typing. When it does appear, its text is selected and typing replaces it.
    if (!field->isHidden())
        return;
    field->show();
    field->setFocus();
    field->selectAll();
}

void KavoMainWindowController::hideSearchField()
{
    if (!window())
        return;
    // Touches the field only. The search string in the view state is not reset here, as clear()
    // emits no textEdited.
    _window.searchText()->clear();
    _window.searchText()->hide();
}

void KavoMainWindowController::hideSeedingFilterItem()
{
    if (!window())
        return;
    QAction* seeding = _window.filterItem(KavoMainWindow::seedingFilter);
    seeding->setEnabled(false);
    seeding->setVisible(false);
}

void KavoMainWindowController::showMirvaneAdv(const RVTask::Ptr& task)
{
    if (task)
        _promotion.showMirvaneAdv(*task);
}

bool KavoMainWindowController::showHideTagsPanel()
{
    // The tags are deselected whichever way the panel then goes. Unlike deselectTags(), the next
    // line needs the pane that buildWindow() makes.
    deselectTags();
    return _tagPane->showHideTagsPanel();
}

// Only spaces and tabs are trimmed, at both ends: " abc\t " becomes "abc", and blanks inside stay.
// A field of nothing but blanks is still passed on, as empty text.
void KavoMainWindowController::urlControlAction()
{
    QString text = _window.urlTextControl()->text();
    const auto isBlank = [](QChar c) { return c == ' ' || c == '\t'; };
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    addTaskAction(text.toStdString());
}

void KavoMainWindowController::addTaskAction(const std::string& text)
{
    _faces.address.addTaskAction(text);
    _window.urlTextControl()->clear();
}

void KavoMainWindowController::addBackButtonAction()
{
    // Passing tasksModeValue rather than a filter number returns the user to the filter that was
    // active before.
    if (_currentViewMode == searchMode)
        setStateFilterControl(tasksModeValue);
    else
        urlControlAction();
}

void KavoMainWindowController::clearSearchResultsButtonAction()
{
    _window.urlTextControl()->clear();
}

bool KavoMainWindowController::isUrlForDownload(const std::string& text) const
{
    // The Option key is read at the moment of the call, so the same text can be judged differently
    // from one call to the next.
    return UrlDetection::isUrlForDownload(text, ModifierKeys().isOptionKeyHeld());
}

std::vector<std::string> KavoMainWindowController::urlsFromPasteboard() const
{
    const ClipboardPasteboard pasteboard;
    return UrlDetection::urlsFromPasteboard(pasteboard.pasteboardUrl(), pasteboard.pasteboardText(),
                                            ModifierKeys().isOptionKeyHeld());
}

void KavoMainWindowController::paste()
{
    // The clipboard is read once and the branches work on that result. With no address found,
    // nothing happens.
    const std::vector<std::string> urls = urlsFromPasteboard();
    if (urls.size() == 1)
        _faces.address.showNewDownloadWindow({{"url", urls.front()}});
    else if (urls.size() > 1)
        _faces.address.addFileListHandler({{"", Platform::Array(urls.begin(), urls.end())}});
}

// More than a query: with two or more addresses it hands them over itself, and true tells the URL
// field not to paste. A single address answers false and lands in the field as text, whereas
// paste() would open the dialog for it.
bool KavoMainWindowController::isPasteBoardContainsUrls()
{
    const std::vector<std::string> urls = urlsFromPasteboard();
    if (urls.size() < 2)
        return false;
    _faces.address.addFileListHandler({{"", Platform::Array(urls.begin(), urls.end())}});
    return true;
}

void KavoMainWindowController::cancel()
{
    // Goes through the face instead of calling hideSearchField(), which would only empty and hide
    // the widget.
    if (window() && !_window.searchText()->isHidden())
        _faces.taskList->hideSearch();
}

// Must name the same actions as performAction(); one listed here but not handled there would be
// claimed and then do nothing.
bool KavoMainWindowController::respondsToAction(StandardAction action) const
{
    return action == StandardAction::paste || action == StandardAction::cancel;
}

void KavoMainWindowController::performAction(StandardAction action, QObject*)
{
    if (action == StandardAction::paste)
        paste();
    else if (action == StandardAction::cancel)
        cancel();
}

bool KavoMainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &_window)
        return false;
    // Activation is only noted, not consumed: the event goes on to the drop handler below, whose
    // answer decides whether the window sees it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        _faces.taskList->viewState().setMainWindowKey(event->type() == QEvent::WindowActivate);
    // Without a tray host a hidden window could not be brought back: closing it minimises it instead.
    if (event->type() == QEvent::Close && !isCompactView() && !QSystemTrayIcon::isSystemTrayAvailable()) {
        // Ignoring the event tells Qt that the close was refused, and returning true keeps the
        // window's own close handling from running.
        event->ignore();
        _window.showMinimized();
        return true;
    }
    AddressFace* address = &_faces.address;
    return UrlDrops::handle(
        event, [address](const QMimeData& data) { return address->draggingEntered(data); },
        [address](const QMimeData& data) { return address->performDragOperation(data); });
}
