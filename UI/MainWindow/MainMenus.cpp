/*
 * Builds the menu bar, the task list's two context menus and their submenus, and brings their
 * items up to date as they open. buildMenus files the named actions in _items, where the other
 * methods look them up by outlet name. An opening menu goes through menuWillOpen to
 * adjustOpeningMenu, which passes a fresh Selection to the methods that depend on the selected
 * tasks. Items marked unavailable are disabled after that, so that no opening method can bring
 * them back. The sort choice lives in _sortString and _sortAsk; menuSortAction changes it, saves
 * it and announces it with sortChanged.
 */
#include "UI/MainWindow/MainMenus.h"

#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/ActionRouter.h"
#include "UI/Controls/Localized.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>
#include <QtWidgets/QWidgetAction>

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

constexpr int urlTaskType = 0;
constexpr int filesViewMode = 1;

// Kept hidden whatever a menu does: torrent items (never made here), items start-up hides, and Send Feedback,
// which has no reporter to hand the feedback to on this platform.
const std::array alwaysHidden = {"miUninstall",     "miCheckUpdts",   "miViewTask",     "miViewTSearch",
                                 "miViewSeparator", "mmiUSpeedLimit", "mmiStopSeeding", "miFilterSeeding",
                                 "mmiSort5",        "miUpSpeedLimit", "cmiStopSeeding", "miFeedback"};

// Compares the text, not the pointers. A separator without an object name gives an empty outlet,
// which matches no entry.
bool isAlwaysHidden(const QString& outlet)
{
    return std::any_of(alwaysHidden.begin(), alwaysHidden.end(), [&](const char* name) { return outlet == name; });
}

// A sort role: its item in the list's context menu and in the sort submenu, and the key it stands for.
struct SortRole {
    const char* listItem;
    const char* barItem;
    const char* key;
};
// The order matters: buildMenus pairs these rows by index with its two lists of text keys, and
// adds the items to both menus in this order.
const std::array<SortRole, 4> sortKeys = {{{"cntxMenuSortNone", "mmiSort1", MainMenus::prioritySort},
                                           {"cntxMenuSortDate", "mmiSort2", MainMenus::dateSort},
                                           {"cntxMenuSortName", "mmiSort3", MainMenus::nameSort},
                                           {"cntxMenuSortSize", "mmiSort4", MainMenus::sizeSort}}};

// Running is whatever is not one of these four states, so finalization counts as running too; the
// callers that care about it test for it separately.
bool isRunning(int state)
{
    return state != TaskState::finished && state != TaskState::suspended && state != TaskState::resumableError &&
           state != TaskState::scheduled;
}

// An empty path counts as missing. With the error code overload a failed lookup, such as a folder
// that can't be read, gives false and throws nothing.
bool exists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// A task without a target path yet becomes an empty string here, and so false.
bool targetExists(const RVTask& task)
{
    return exists(task.targetFilePath().value_or(std::string()));
}

bool targetOrPackageExists(const RVTask& task)
{
    return targetExists(task) || exists(task.wrapperPath());
}

// "completeTime" is the date sort of older versions.
std::string tickedKey(const std::string& key)
{
    // A missing key means priority order. Any other key but the old date key passes through
    // unchanged, even one that no sort item stands for.
    if (key.empty())
        return MainMenus::prioritySort;
    return key == "completeTime" ? MainMenus::dateSort : key;
}

} // namespace

// What is selected at the moment a menu opens. An id whose task is gone stays in uids but has no
// entry in tasks, so empty() and several() count ids, not tasks: with two ids and one task gone,
// several() is true, tasks holds one entry and one is null.
struct MainMenus::Selection {
    std::vector<uint32_t> uids;
    // Tasks of the ids still in the store, in list order.
    std::vector<RVTask::Ptr> tasks;
    // The task of a single id; null with another count or when it is gone.
    RVTask::Ptr one;

    bool empty() const { return uids.empty(); }
    bool several() const { return uids.size() > 1; }
    // Looks at the tasks still in the store only; ids without a task count as not finished.
    bool anyFinished() const
    {
        return std::any_of(tasks.begin(), tasks.end(),
                           [](const RVTask::Ptr& task) { return task->stateValue() == TaskState::finished; });
    }
};

// The limit items must be in place before buildMenus runs, as it fills both task speed limit
// submenus from them, once. The stored sort order is not read here but in initSorting.
MainMenus::MainMenus(const MainMenusSource& source, std::vector<TaskSpeedLimitItem> taskSpeedLimitItems,
                     QObject* parent)
    : QObject(parent), _source(source), _taskSpeedLimitItems(std::move(taskSpeedLimitItems))
{
    buildMenus();
}

MainMenus::~MainMenus()
{
    // In a window or not, the bar is ours: the window may stay after the menus.
    delete _menuBar;
}

// Qt takes a single ampersand in an item's text as the mark of its shortcut letter. Doubled, it is
// drawn as itself: "a&b.zip" becomes "a&&b.zip" and shows as "a&b.zip".
QString MainMenus::escapedTitle(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Gives null for a name that was never filed in _items.
QAction* MainMenus::item(const QString& outlet) const
{
    return _items.value(outlet);
}

// An unknown name is not put in the set, which is why disableUnavailable can use item() without a
// null check. Nothing here takes a name out again, so the mark lasts as long as the menus.
void MainMenus::setUnavailable(const QString& outlet)
{
    if (QAction* action = item(outlet)) {
        _unavailable.insert(outlet);
        action->setEnabled(false);
    }
}

// Has to run after each pass that enables items: an opening menu, the closing File menu and
// menuForTaskList all switch items on without looking at _unavailable.
void MainMenus::disableUnavailable()
{
    for (const QString& outlet : _unavailable)
        item(outlet)->setEnabled(false);
}

// The object name and the key in _items are the same string, and later code relies on both. A null
// text key leaves the title empty, for items titled later or kept hidden. Nothing is connected to
// the action here.
QAction* MainMenus::add(QMenu* menu, const char* outlet, const char* key)
{
    QAction* action = menu->addAction(key ? Localized::text(key) : QString());
    action->setObjectName(QLatin1String(outlet));
    _items.insert(QLatin1String(outlet), action);
    return action;
}

// "Show" names the filter items below it; it is no command, so it reads as a heading and a click does nothing.
QAction* MainMenus::addHeading(QMenu* menu, const char* outlet, const char* key)
{
    auto* heading = new QWidgetAction(menu);
    auto* label = new QLabel(Localized::text(key));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(8, 3, 8, 3);
    // The menu would take a click on the label for a choice and close.
    label->setAttribute(Qt::WA_NoMousePropagation);
    // The action owns the label from here on, so it needs no parent of its own.
    heading->setDefaultWidget(label);
    heading->setText(label->text());
    heading->setObjectName(QLatin1String(outlet));
    menu->addAction(heading);
    _items.insert(QLatin1String(outlet), heading);
    return heading;
}

// The entry filed in _items is the submenu's action in its parent menu, so set and show act on the
// line that opens the submenu, not on the items inside it. The QMenu itself gets its object name
// from the caller.
QMenu* MainMenus::addSubmenu(QMenu* menu, const char* outlet, const char* key)
{
    QMenu* submenu = menu->addMenu(Localized::text(key));
    submenu->menuAction()->setObjectName(QLatin1String(outlet));
    _items.insert(QLatin1String(outlet), submenu->menuAction());
    return submenu;
}

// Like show and title, this uses the looked-up action without a null check, so the outlet must be
// one that buildMenus has filed.
void MainMenus::set(const char* outlet, bool enabled)
{
    _items.value(QLatin1String(outlet))->setEnabled(enabled);
}

void MainMenus::show(const char* outlet, bool visible)
{
    _items.value(QLatin1String(outlet))->setVisible(visible);
}

void MainMenus::title(const char* outlet, const char* key)
{
    _items.value(QLatin1String(outlet))->setText(Localized::text(key));
}

// Order counts at both ends: the loop that hides items and the one that connects the menus go over
// what exists by then, so an item or menu added after them would be missed.
void MainMenus::buildMenus()
{
    // Global-menu desktops take the bar over their menu protocol.
    _menuBar = new QMenuBar;
    _menuBar->setNativeMenuBar(true);
    auto menu = [this](const char* name, const char* key) {
        QMenu* m = _menuBar->addMenu(Localized::text(key));
        m->setObjectName(QLatin1String(name));
        return m;
    };
    // Takes the whole list of key bindings the platform has for the standard key, not just the
    // first one.
    auto withKey = [](QAction* action, QKeySequence::StandardKey key) { action->setShortcuts(key); };
    // Standard actions travel the responder chain (the focus widget first), which also validates them.
    auto routed = [this](QMenu* m, const char* outlet, StandardAction action, const char* key) {
        // These actions come from ActionRouter and not from add(), so they are named and filed by
        // hand in the same way.
        QAction* a = ActionRouter::createAction(action, Localized::text(key), m);
        a->setObjectName(QLatin1String(outlet));
        m->addAction(a);
        _items.insert(QLatin1String(outlet), a);
        return a;
    };

    _mmFile = menu("mmFile", "menuFile");
    withKey(add(_mmFile, "mmiNewTask", "menuNewTask"), QKeySequence::New);
    add(_mmFile, "mmiEdit", "menuTaskEdit");
    withKey(add(_mmFile, "mmiDelete", "menuTaskDelete"), QKeySequence::Delete);
    // The same tag that miDeleteWithFiles gets below from its place in taskItems, so both items
    // carry 5.
    add(_mmFile, "mmiDeleteWithFiles", "menuTaskDeleteWFiles")->setData(5);
    add(_mmFile, "mmiShowInFinder", "menuTaskShowInFinder");
    add(_mmFile, "mmiQuickLook", "menuQuickLook");
    _mmFile->addSeparator();
    add(_mmFile, "miUninstall", "menuUninstall");
    routed(_mmFile, "miClose", StandardAction::performClose, "menuClose");
    QAction* quit = routed(_mmFile, "miQuit", StandardAction::terminate, "menuQuit");
    quit->setMenuRole(QAction::QuitRole);
    // Ctrl+Q on every desktop: the key scheme some themes pick binds no key to Quit.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    _mmEdit = menu("mmEdit", "menuEdit");
    withKey(add(_mmEdit, "mmiFileCopy", "menuFileCopy"), QKeySequence::Copy);
    routed(_mmEdit, "mmiFileCut", StandardAction::cut, "menuCut");
    routed(_mmEdit, "mmiFilePaste", StandardAction::paste, "menuPaste");
    routed(_mmEdit, "mmiSelectAll", StandardAction::selectAll, "menuSelectAll");
    withKey(add(_mmEdit, "mmiSelectNone", "menuSelectNone"), QKeySequence::Deselect);
    add(_mmEdit, "mmiSearch", "FilterPlaceholder");
    _mmEdit->addSeparator();
    QAction* prefs = add(_mmEdit, "miPrefs", "menuPrefs");
    prefs->setShortcuts(QKeySequence::Preferences);
    // Desktops without a Preferences key of their own get Ctrl+, as Quit gets Ctrl+Q.
    if (prefs->shortcuts().isEmpty())
        prefs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    prefs->setMenuRole(QAction::PreferencesRole);

    _mmView = menu("mmView", "menuView");
    add(_mmView, "mmiShowHideTags", "menuHideTags");
    add(_mmView, "miViewTask", "menuViewTask");
    add(_mmView, "miViewTSearch", nullptr);
    // Filed under a name, unlike plain separators, because alwaysHidden lists it: it goes away
    // together with the two items above it.
    _items.insert(QStringLiteral("miViewSeparator"), _mmView->addSeparator());
    _items.value(QStringLiteral("miViewSeparator"))->setObjectName(QStringLiteral("miViewSeparator"));
    addHeading(_mmView, "mmiTaskFilter", "menuTaskFilter");
    QAction* filterSeparator = _mmView->addSeparator();
    filterSeparator->setObjectName(QStringLiteral("mmiSeparatorFilter"));
    _items.insert(QStringLiteral("mmiSeparatorFilter"), filterSeparator);
    const std::array<std::pair<const char*, const char*>, 6> filters = {
        {{"miFilterAll", "FilterCaptionAll"},
         {"miFilterActive", "FilterCaptionActive"},
         {"miFilterPaused", "FilterCaptionPaused"},
         {"miFilterCompleted", "FilterCaptionCompleted"},
         {"miFilterScheduled", "FilterCaptionScheduled"},
         {"miFilterSeeding", "FilterCaptionSeeding"}}};
    // The position in the list becomes the filter's tag, which openViewMenu compares with
    // currentFilterMode(). Mode 3, for example, ticks miFilterCompleted, so the order must follow
    // the mode numbers.
    for (size_t tag = 0; tag < filters.size(); ++tag) {
        QAction* filter = add(_mmView, filters[tag].first, filters[tag].second);
        filter->setData(int(tag));
        filter->setCheckable(true);
    }
    _mmSort = addSubmenu(_mmView, "mmiSort", "cntxMenuSort");
    _mmSort->setObjectName(QStringLiteral("mmSort"));

    _mmTransfers = menu("mmTransfers", "menuTransfers");
    add(_mmTransfers, "mmiStart", "menuTaskStart");
    add(_mmTransfers, "mmiStop", "menuTaskStop");
    add(_mmTransfers, "mmiStartAll", "menuStartAll");
    add(_mmTransfers, "mmiStopAll", "menuStopAll");
    _mmTransfers->addSeparator();
    for (auto [outlet, key] :
         {std::pair{"mmiUp", "menuUp"}, {"mmiDown", "menuDown"}, {"mmiTop", "menuTop"}, {"mmiBottom", "menuBottom"}})
        add(_mmTransfers, outlet, key);
    _mmTransfers->addSeparator();
    // Stays empty until it opens: refillSpeedLimitMenu then borrows the main window's items. The
    // task speed limit submenu below is filled right here instead.
    _mmSpeedLimit = addSubmenu(_mmTransfers, "mmiSpeedLimit", "menuTransfersSpeedlimit");
    _mmSpeedLimit->setObjectName(QStringLiteral("mmSpeedLimit"));
    _mmDSpeedLimit = addSubmenu(_mmTransfers, "mmiDSpeedLimit", "menuSpeedLimit");
    _mmDSpeedLimit->setObjectName(QStringLiteral("mmDSpeedLimit"));
    fillTaskSpeedLimitMenu(_mmDSpeedLimit);
    add(_mmTransfers, "mmiUSpeedLimit", "menuUSpeedLimit");
    add(_mmTransfers, "mmiStopSeeding", nullptr);

    _mmWindow = menu("mmWindow", "menuWindow");
    routed(_mmWindow, "miMinimize", StandardAction::performMiniaturize, "menuMinimize");
    routed(_mmWindow, "miZoom", StandardAction::performZoom, "menuZoom");
    add(_mmWindow, "miBringToFront", "menuBringToFront");
    _mmWindow->addSeparator();
    QAction* kavo = add(_mmWindow, "mmiKavo", nullptr);
    kavo->setText(QStringLiteral("Kavo"));
    for (const char* outlet : {"mmiSpeedActivity", "mmiShowLog", "miCompact"})
        add(_mmWindow, outlet, nullptr);
    // openWindowMenu ticks these four, and setChecked has no effect on an action that is not
    // checkable.
    for (const char* outlet : {"mmiKavo", "mmiSpeedActivity", "mmiShowLog", "miCompact"})
        item(QLatin1String(outlet))->setCheckable(true);
    title("mmiSpeedActivity", "bandwidthCaption");
    title("mmiShowLog", "menuLogWindow");
    title("miCompact", "menuShowCompact");
    add(_mmWindow, "miSwitchToCompact", "menuCompact");
    _mmWindow->addSeparator();
    add(_mmWindow, "mmiPassMngr", "remstr3");

    _mmHelp = menu("mmHelp", "menuHelp");
    withKey(add(_mmHelp, "miHelp", "menuManual"), QKeySequence::HelpContents);
    add(_mmHelp, "miFeedback", "menuFeedback");
    add(_mmHelp, "mmiHomePage", "menuHomePage");
    add(_mmHelp, "miCheckUpdts", "menuCheckUpdts");
    add(_mmHelp, "miAbout", "menuAbout")->setMenuRole(QAction::AboutRole);

    _cmTasks = std::make_unique<QMenu>();
    _cmTasks->setObjectName(QStringLiteral("cmTasks"));
    const std::array<std::pair<const char*, const char*>, 6> taskItems = {
        {{"miStart", "menuTaskStart"},
         {"miStop", "menuTaskStop"},
         {"miEdit", "menuTaskEdit"},
         {"miDelete", "menuTaskDelete"},
         {"miShowInFinder", "menuTaskShowInFinder"},
         {"miDeleteWithFiles", "menuTaskDeleteWFiles"}}};
    // Here too the position is the tag. An entry put in the middle would renumber those after it,
    // and miDeleteWithFiles would no longer match the 5 written out for mmiDeleteWithFiles.
    for (size_t tag = 0; tag < taskItems.size(); ++tag)
        add(_cmTasks.get(), taskItems[tag].first, taskItems[tag].second)->setData(int(tag));
    add(_cmTasks.get(), "miShowLog", "menuLogWindow");
    add(_cmTasks.get(), "miQuickLook", "menuQuickLook");
    _cmTasks->addSeparator();
    for (auto [outlet, key] :
         {std::pair{"miUp", "menuUp"}, {"miDown", "menuDown"}, {"miTop", "menuTop"}, {"miBottom", "menuBottom"}})
        add(_cmTasks.get(), outlet, key);
    _mDlSpeedLimit = addSubmenu(_cmTasks.get(), "miDlSpeedLimit", "menuSpeedLimit");
    _mDlSpeedLimit->setObjectName(QStringLiteral("mDlSpeedLimit"));
    // Gets actions of its own with the same titles and values as the Transfers submenu, so each of
    // the two is ticked separately when it opens.
    fillTaskSpeedLimitMenu(_mDlSpeedLimit);
    add(_cmTasks.get(), "miUpSpeedLimit", "menuUSpeedLimit");
    add(_cmTasks.get(), "cmiStopSeeding", nullptr);

    // The two sort menus; their items are the menus' own commands.
    _cntxMenu = std::make_unique<QMenu>();
    _cntxMenu->setObjectName(QStringLiteral("cntxMenu"));
    // Qt flips the tick of a checkable action before it emits triggered, so a click on the ticked
    // item would leave it unticked. menuSortAction therefore sets the ticks again on each click.
    auto sortItem = [this](QMenu* m, const char* outlet, const char* key) {
        QAction* a = m->addAction(Localized::text(key));
        a->setObjectName(QLatin1String(outlet));
        a->setCheckable(true);
        _items.insert(QLatin1String(outlet), a);
        connect(a, &QAction::triggered, this, [this, a] { menuSortAction(a); });
    };
    // Text keys and outlets look alike but are not the same thing: the item named cntxMenuSortNone
    // shows the text cntxMenuSortByNone, while the text cntxMenuSortNone belongs to the bar's
    // mmiSort1.
    const std::array<const char*, 4> listKeys = {"cntxMenuSortByNone", "cntxMenuSortByDate", "cntxMenuSortByName",
                                                 "cntxMenuSortBySize"};
    const std::array<const char*, 4> barKeys = {"cntxMenuSortNone", "cntxMenuSortDate", "cntxMenuSortName",
                                                "cntxMenuSortSize"};
    for (size_t i = 0; i < sortKeys.size(); ++i) {
        sortItem(_cntxMenu.get(), sortKeys[i].listItem, listKeys[i]);
        sortItem(_mmSort, sortKeys[i].barItem, barKeys[i]);
    }
    // Only the bar's menu has this item, and it stands for no key, so it is not in sortKeys.
    // alwaysHidden lists it, so the loop below hides it.
    sortItem(_mmSort, "mmiSort5", "menuNoSorting");
    _cntxMenu->addSeparator();
    _mmSort->addSeparator();
    sortItem(_cntxMenu.get(), "cntxMenuSortAsc", "cntxMenuSortAsc");
    sortItem(_cntxMenu.get(), "cntxMenuSortDesc", "cntxMenuSortDesc");
    sortItem(_mmSort, "mmiSortAsc", "cntxMenuSortAsc");
    sortItem(_mmSort, "mmiSortDesc", "cntxMenuSortDesc");

    for (const QString& outlet : _items.keys())
        if (isAlwaysHidden(outlet)) {
            _items.value(outlet)->setVisible(false);
            _items.value(outlet)->setEnabled(false);
        }

    // The search is recursive and finds the bar's submenus as well. The two context menus and the
    // speed limit submenu of the first are not below the bar, so they are added by hand.
    QList<QMenu*> delegated = _menuBar->findChildren<QMenu*>();
    delegated << _cmTasks.get() << _cntxMenu.get() << _mDlSpeedLimit;
    for (QMenu* m : delegated) {
        // aboutToShow comes before the menu is drawn, so titles, ticks and hidden items are right
        // from the start.
        connect(m, &QMenu::aboutToShow, this, [this, m] { menuWillOpen(m); });
        connect(m, &QMenu::aboutToHide, this, [this, m] { menuDidClose(m); });
    }
}

// ---- Sorting ----

void MainMenus::tickSortKey(const std::string& key)
{
    // Both menus are ticked together, so they agree whichever one was used. A key that matches no
    // row leaves all of them unticked.
    for (const SortRole& role : sortKeys) {
        _items.value(QLatin1String(role.listItem))->setChecked(key == role.key);
        _items.value(QLatin1String(role.barItem))->setChecked(key == role.key);
    }
    // Cleared along with each choice of key; the branch of menuSortAction that wants it ticked has
    // to do so after this call.
    item(QStringLiteral("mmiSort5"))->setChecked(false);
}

void MainMenus::tickSortDirection(bool ascending)
{
    for (const char* outlet : {"cntxMenuSortAsc", "mmiSortAsc"})
        _items.value(QLatin1String(outlet))->setChecked(ascending);
    for (const char* outlet : {"cntxMenuSortDesc", "mmiSortDesc"})
        _items.value(QLatin1String(outlet))->setChecked(!ascending);
}

void MainMenus::initSorting()
{
    const Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    // The defaults are priority order, ascending. Each is replaced only if the settings hold its
    // own entry, so one may be stored without the other.
    _sortString = prioritySort;
    _sortAsk = true;
    if (auto found = settings.find("taskSortType"); found != settings.end())
        _sortString = found->second.toString();
    if (auto found = settings.find("taskSortAsk"); found != settings.end())
        _sortAsk = found->second.toBool();
    // An unknown stored key stays the sort key (the list then keeps priority order) and ticks nothing.
    _sortString = tickedKey(_sortString);
    // Only the ticks follow here: sortChanged is not emitted, so a list does not hear of the
    // loaded order from this method.
    tickSortDirection(_sortAsk);
    tickSortKey(_sortString);
}

// Handles the items of both sort menus and tells them apart by object name. In the files view only
// the ticks change: the task list's sort order is neither altered, saved nor announced. The two
// direction items are enabled first because an earlier "no sorting" choice may have disabled them.
void MainMenus::menuSortAction(QAction* sender)
{
    const bool taskView = _source.currentViewMode() != filesViewMode;
    const QString outlet = sender->objectName();
    set("mmiSortAsc", true);
    set("mmiSortDesc", true);
    if (outlet == "cntxMenuSortAsc" || outlet == "mmiSortAsc" || outlet == "cntxMenuSortDesc" ||
        outlet == "mmiSortDesc") {
        // The test is case sensitive, so "mmiSortAsc" gives true and "mmiSortDesc" gives false.
        const bool ascending = outlet.endsWith(QLatin1String("Asc"));
        if (taskView)
            _sortAsk = ascending;
        tickSortDirection(ascending);
    } else if (outlet == "mmiSort5") {
        // No sorting: nothing ticked but this item, no direction to choose; the key stays.
        tickSortKey({});
        // tickSortDirection would leave one direction ticked, so all four are cleared one by one.
        for (const char* direction : {"cntxMenuSortAsc", "cntxMenuSortDesc", "mmiSortAsc", "mmiSortDesc"})
            _items.value(QLatin1String(direction))->setChecked(false);
        // Must follow tickSortKey, which unticks this very item.
        sender->setChecked(true);
        set("mmiSortAsc", false);
        set("mmiSortDesc", false);
    } else {
        // Either item of a row picks its key: a click on mmiSort3 sets the name sort and ticks
        // both mmiSort3 and cntxMenuSortName.
        for (const SortRole& role : sortKeys)
            if (outlet == role.listItem || outlet == role.barItem) {
                if (taskView)
                    _sortString = role.key;
                tickSortKey(role.key);
            }
    }
    if (!taskView)
        return;
    // Stored before the signal goes out, so a slot that reads the settings finds the new order
    // there.
    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    settings["taskSortType"] = _sortString;
    settings["taskSortAsk"] = _sortAsk;
    KavoSettingsSingleton::save();
    emit sortChanged(_sortString, _sortAsk);
}

// ---- Opening and closing ----

MainMenus::Selection MainMenus::selection() const
{
    Selection s;
    s.uids = _source.selectedTasksUids();
    for (uint32_t uid : s.uids)
        if (RVTask::Ptr task = _source.taskWithUID(uid))
            s.tasks.push_back(std::move(task));
    // Both counts are checked: with two ids selected and one task gone, tasks has a single entry,
    // yet the selection must not pass for a single task.
    if (s.uids.size() == 1 && s.tasks.size() == 1)
        s.one = s.tasks.front();
    return s;
}

bool MainMenus::hasModalWindow() const
{
    return QApplication::activeModalWidget() != nullptr;
}

// A single item is named in the title, and its file name may hold an ampersand, hence the
// escaping. Otherwise the title gives the number, so three items put "3" in the text. Both callers
// skip this for an empty list.
QString MainMenus::quickLookTitle(const std::vector<QUrl>& items) const
{
    if (items.size() == 1)
        return escapedTitle(Localized::textWithArguments("menuQuickLookItem", {items.front().fileName()}));
    return Localized::textWithArguments("menuQuickLookItems", {QString::number(items.size())});
}

// With nothing selected the list gets the sort menu, otherwise the task menu. The menu returned
// still belongs to this object. Items and titles are set roughly here; openTaskContextMenu settles
// them by state when the menu opens.
QMenu* MainMenus::menuForTaskList()
{
    const std::vector<uint32_t> uids = _source.selectedTasksUids();
    if (uids.empty())
        return _cntxMenu.get();
    const bool several = uids.size() > 1;
    for (QAction* action : _cmTasks->actions())
        action->setEnabled(true);
    title("miStart", several ? "menuTaskStartSelected" : "menuTaskStart");
    title("miStop", several ? "menuTaskStopSelected" : "menuTaskStop");
    title("miDelete", several ? "menuTaskDeleteSelected" : "menuTaskDelete");
    disableUnavailable();
    return _cmTasks.get();
}

void MainMenus::menuWillOpen(QMenu* menu)
{
    adjustOpeningMenu(menu);
    // Done here and not in adjustOpeningMenu, which returns early for several menus and would skip
    // it.
    disableUnavailable();
}

void MainMenus::adjustOpeningMenu(QMenu* menu)
{
    if (menu == _mmDSpeedLimit || menu == _mDlSpeedLimit)
        return tickTaskSpeedLimit(menu);
    if (menu == _mmWindow)
        return openWindowMenu(selection());
    if (menu == _mmSpeedLimit)
        return refillSpeedLimitMenu();
    if (menu == _mmSort)
        return openSortMenu();
    if (menu == _mmView)
        return openViewMenu();
    // The Help menu and the list's sort menu need nothing on opening. Leaving here also spares
    // them the lookup of the selected tasks.
    if (menu != _mmFile && menu != _mmEdit && menu != _cmTasks.get() && menu != _mmTransfers)
        return;
    const Selection s = selection();
    if (menu == _mmFile)
        openFileMenu(s);
    else if (menu == _mmEdit)
        openEditMenu(s);
    else if (menu == _cmTasks.get())
        openTaskContextMenu(s);
    else
        openTransfersMenu(s);
}

void MainMenus::menuDidClose(QMenu* menu)
{
    if (menu != _mmFile)
        return;
    // Shortcuts of disabled items do not fire: the File menu's keys work again once it is closed.
    for (QAction* action : _mmFile->actions())
        if (!isAlwaysHidden(action->objectName())) {
            // Say the File menu was opened with nothing selected: mmiDelete was disabled, and
            // without this the Delete key would stay dead after a task is selected. So while the
            // menu is closed, an enabled item says nothing about the selection.
            action->setEnabled(true);
            // Brings back mmiDeleteWithFiles, which openFileMenu hides for an unfinished task.
            action->setVisible(true);
        }
    disableUnavailable();
}

void MainMenus::openFileMenu(const Selection& s)
{
    // These two sit in the Transfers menu, which sets their titles again when it opens itself.
    title("mmiStart", "menuTaskStart");
    title("mmiStop", "menuTaskStop");
    title("mmiDeleteWithFiles", "menuTaskDeleteWFiles");
    // Starts with everything off and then enables what applies, so a new File item stays disabled
    // in the open menu until a line below enables it.
    for (QAction* action : _mmFile->actions())
        action->setEnabled(false);
    set("miClose", true);
    // Enabled while something answers it: the application's link of the responder chain.
    set("miQuit", ActionRouter::validate(StandardAction::terminate));
    set("mmiNewTask", true);
    set("mmiDelete", !s.empty());
    set("mmiShowInFinder", !s.empty());
    title("mmiQuickLook", "menuQuickLook");
    // In the task view the items follow the state of the tasks. In the files view edit, delete
    // with files and Quick Look keep the disabled state set above.
    if (_source.currentViewMode() != filesViewMode) {
        const std::vector<QUrl> items = _source.quickLookItems();
        set("mmiQuickLook", !items.empty());
        if (!items.empty())
            item(QStringLiteral("mmiQuickLook"))->setText(quickLookTitle(items));
        title("mmiDelete", "menuTaskDelete");
        set("mmiDeleteWithFiles", !s.empty());
        if (s.one) {
            set("mmiEdit", s.one->stateValue() != TaskState::finalization);
            // Hidden and not just disabled for an unfinished task. menuDidClose makes it visible
            // again, so the next opening starts afresh.
            show("mmiDeleteWithFiles", s.one->stateValue() == TaskState::finished);
            set("mmiShowInFinder", targetOrPackageExists(*s.one));
        } else if (s.several()) {
            title("mmiStart", "menuTaskStartSelected");
            title("mmiStop", "menuTaskStopSelected");
            title("mmiDelete", "menuTaskDeleteSelected");
            // One finished task among several is enough to offer this.
            show("mmiDeleteWithFiles", s.anyFinished());
            set("mmiShowInFinder", false);
        } else if (!s.empty()) {
            // The one selected task is gone.
            set("mmiShowInFinder", false);
        }
    } else {
        // For files, the target itself has to exist; the wrapper path, which is enough in the task
        // view, does not count here.
        title("mmiDelete", "menuFileDelete");
        set("mmiShowInFinder", s.one && targetExists(*s.one));
    }
    // Comes last to override all of the above, Close and Quit included, while a modal window is
    // up.
    if (hasModalWindow())
        for (QAction* action : _mmFile->actions())
            action->setEnabled(false);
}

void MainMenus::openTaskContextMenu(const Selection& s)
{
    title("miStart", "menuTaskStart");
    title("miStop", "menuTaskStop");
    title("miDelete", "menuTaskDelete");
    // Works the other way round from the File menu: with a selection everything starts enabled,
    // and the cases below switch off what does not fit.
    for (QAction* action : _cmTasks->actions())
        action->setEnabled(!s.empty());
    set("miShowInFinder", !s.empty());
    set("miEdit", false);
    set("miShowLog", false);
    show("miDeleteWithFiles", true);
    set("miQuickLook", false);
    title("miQuickLook", "menuQuickLook");
    const std::vector<QUrl> items = _source.quickLookItems();
    if (!items.empty()) {
        set("miQuickLook", true);
        item(QStringLiteral("miQuickLook"))->setText(quickLookTitle(items));
    }
    if (s.one) {
        const int state = s.one->stateValue();
        set("miStart", !isRunning(state));
        set("miStop", isRunning(state));
        set("miEdit", true);
        set("miShowLog", true);
        // isRunning takes this state for running, so Stop has just been enabled. While a task is
        // being finalized it can be neither started, stopped nor edited.
        if (state == TaskState::finalization) {
            set("miEdit", false);
            set("miStart", false);
            set("miStop", false);
        }
        show("miDeleteWithFiles", state == TaskState::finished);
        set("miShowInFinder", targetOrPackageExists(*s.one));
    } else if (s.several()) {
        // With several tasks Start and Stop both stay enabled from the loop above, whatever states
        // the tasks are in.
        title("miStart", "menuTaskStartSelected");
        title("miStop", "menuTaskStopSelected");
        title("miDelete", "menuTaskDeleteSelected");
        set("miShowInFinder", false);
        show("miDeleteWithFiles", s.anyFinished());
    } else if (!s.empty()) {
        // The one selected id has no task any more, so there is no state to choose the items by.
        for (QAction* action : _cmTasks->actions())
            action->setEnabled(false);
    }
    // Moving a task changes its place in the priority order, so it is offered only while the list
    // is sorted by that.
    const bool moves = !s.empty() && _sortString == prioritySort;
    for (const char* outlet : {"miUp", "miDown", "miTop", "miBottom"})
        set(outlet, moves);
    title("miDeleteWithFiles", "menuTaskDeleteWFiles");
}

void MainMenus::openTransfersMenu(const Selection& s)
{
    // With no selection or with a modal window up, Start and Stop vanish, while the limit submenu
    // and the moves are only greyed out.
    const bool active = !s.empty() && !hasModalWindow();
    set("mmiDSpeedLimit", active);
    show("mmiStart", active);
    show("mmiStop", active);
    const bool moves = active && _sortString == prioritySort;
    for (const char* outlet : {"mmiUp", "mmiDown", "mmiTop", "mmiBottom"})
        set(outlet, moves);
    title("mmiStart", s.several() ? "menuTaskStartSelected" : "menuTaskStart");
    title("mmiStop", s.several() ? "menuTaskStopSelected" : "menuTaskStop");
    set("mmiStart", true);
    set("mmiStop", true);
    // For a single task at most one of the two stays enabled: a suspended one can be started but
    // not stopped, a running one the reverse. A task of type urlTaskType in finalization gets
    // neither; with another type that state counts as running, so Stop stays enabled.
    if (s.one) {
        const int state = s.one->stateValue();
        const bool finalizing = s.one->typeValue() == urlTaskType && state == TaskState::finalization;
        set("mmiStart", !finalizing && !isRunning(state));
        set("mmiStop", !finalizing && isRunning(state));
    }
}

void MainMenus::openEditMenu(const Selection& s)
{
    // Runs before the lines below so that they have the last word: Copy depends on the selected
    // tasks, and Select All is enabled whatever the validation found.
    ActionRouter::validateMenu(_mmEdit);
    title("mmiFileCopy", "menuFileCopy");
    set("mmiFileCopy", !s.empty());
    set("mmiSelectAll", true);
}

void MainMenus::openWindowMenu(const Selection& s)
{
    ActionRouter::validateMenu(_mmWindow);
    set("mmiShowLog", !s.empty());
    // Takes null for a window that does not exist. A window counts only when it is visible and is
    // the active one.
    auto isKey = [](const QWidget* window) { return window && window->isVisible() && window->isActiveWindow(); };
    QWidget* compact = _source.compactWindow();
    const bool mainKey = isKey(_source.mainWindow());
    title("miCompact", "menuShowCompact");
    // The compact window only has to exist, visible or not: if the main window is not active then,
    // the item offers the full view, otherwise the compact one.
    title("miSwitchToCompact", compact && !mainKey ? "menuFull" : "menuCompact");
    item(QStringLiteral("miCompact"))->setChecked(isKey(compact));
    item(QStringLiteral("mmiSpeedActivity"))->setChecked(isKey(_source.bandwidthWindow()));
    item(QStringLiteral("mmiShowLog"))->setChecked(isKey(_source.logWindow()));
    item(QStringLiteral("mmiKavo"))->setChecked(mainKey);
}

void MainMenus::openSortMenu()
{
    // Clears mmiSort5 as well, and the lines after it enable the directions again, so a "no
    // sorting" choice does not outlast the next opening of this menu.
    for (QAction* action : _mmSort->actions())
        action->setChecked(false);
    set("mmiSortAsc", true);
    set("mmiSortDesc", true);
    // The remembered order is that of the task list, so the files view shows no ticks.
    if (_source.currentViewMode() == filesViewMode)
        return;
    tickSortDirection(_sortAsk);
    tickSortKey(tickedKey(_sortString));
}

// Refilled at each opening so that it follows changes in the source menu. clear() deletes only
// actions this menu owns, so the borrowed ones survive it. Without a source menu it stays empty.
void MainMenus::refillSpeedLimitMenu()
{
    // The items are the main window's own, shared: their ticks and actions stay one.
    _mmSpeedLimit->clear();
    if (QMenu* source = _source.menuSpeedLimit())
        _mmSpeedLimit->addActions(source->actions());
}

void MainMenus::fillTaskSpeedLimitMenu(QMenu* menu)
{
    for (const TaskSpeedLimitItem& limit : _taskSpeedLimitItems) {
        if (limit.isSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(limit.title);
        action->setCheckable(true);
        // tickTaskSpeedLimit reads this value back to find the item to tick.
        action->setData(limit.kilobytes);
        // Copied out so that the handler holds the number itself and not a reference into the
        // list.
        const int kilobytes = limit.kilobytes;
        connect(action, &QAction::triggered, this, [this, kilobytes] { emit taskSpeedLimitChosen(kilobytes); });
    }
}

void MainMenus::tickTaskSpeedLimit(QMenu* menu)
{
    // The argument tells the source which menu is asking: true for the context menu's submenu,
    // false for the one in Transfers.
    const std::optional<uint32_t> limit = _source.validateDLTaskSpeedLimit(menu == _mDlSpeedLimit);
    // No limit value ticks nothing, and neither does one that no item carries. Zero is a value
    // like any other: it ticks the item whose data is 0.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            action->setChecked(limit && action->data().toUInt() == *limit);
}

void MainMenus::openViewMenu()
{
    // Without a stored value the title stays as it was, which is "hide" from buildMenus on.
    const Platform::Value visibleTags = Platform::UserDefaults::standardUserDefaults().objectForKey("VisibleTagsPanel");
    if (!visibleTags.isAbsent())
        title("mmiShowHideTags", visibleTags.toBool() ? "menuHideTags" : "menuShowTags");
    QWidget* main = _source.mainWindow();
    const bool mainShown = main && main->isVisible();
    const QWidget* compact = _source.compactWindow();
    const bool compactKey = compact && compact->isVisible() && compact->isActiveWindow();
    const bool filesView = _source.currentViewMode() == filesViewMode;
    const int filter = _source.currentFilterMode();
    // Picks out the filters by the start of their names, so a new filter needs a name beginning
    // with miFilter to be enabled and ticked here.
    for (QAction* action : _mmView->actions()) {
        if (!action->objectName().startsWith(QLatin1String("miFilter")) || isAlwaysHidden(action->objectName()))
            continue;
        action->setEnabled(mainShown && !compactKey);
        // Set again at each opening, since a click flips the tick by itself. The files view ticks
        // no filter.
        action->setChecked(!filesView && action->data().toInt() == filter);
    }
    set("mmiTaskFilter", !filesView);
    set("mmiSort", !compactKey);
    set("mmiShowHideTags", !compactKey && !filesView);
}
