// The menu bar and the task list's menus: the states each menu takes when it opens for a selection, a view and
// a modal window; the File menu given back whole when it closes; the sort state read from and written to the
// settings file; the Window menu's ticks and the speed submenu refilled at each opening; the per-task limit
// submenus ticked at each opening.

#include "UI/MainWindow/MainMenus.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "app/FakeKeyring.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidgetAction>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace UiTest;

namespace {

// Builds MainMenus over a small source object whose answers come straight from this fixture's
// fields. A test sets the selection, view or windows, lets a menu open by emitting its signal, and
// reads the items' states, titles and ticks back by their outlet names. Settings go through a
// process-wide singleton, which is pointed at a temporary file before each test and returned to
// the standard defaults afterwards. The fields must be set before the menu opens, since that is
// when the menus read them.
class MainMenusTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
        store = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(store);
    }
    void TearDown() override
    {
        // The singleton outlives the fixture, whose own defaults are destroyed after this method,
        // so it must be pointed elsewhere first.
        KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), keyring);
        UiFixture::TearDown();
    }

    // A task in that state; `withFile` writes its target file.
    uint32_t addTask(int state, const std::string& name, bool withFile = false)
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        // Uids count from 1 and match the position in `tasks` plus one, which the source relies on
        // for its lookups. Clearing the vector starts them at 1 again.
        const uint32_t uid = uint32_t(tasks.size() + 1);
        task->setUid(uid);
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setUrl("http://127.0.0.1/" + name);
        // The path is set even when no file is written, so whether the file exists is the only
        // difference `withFile` makes.
        task->setTargetFilePath(dir.pathOf(name));
        if (withFile)
            std::ofstream(dir.pathOf(name)) << "data";
        tasks.push_back(task);
        return uid;
    }

    std::unique_ptr<MainMenus> makeMenus()
    {
        // The untitled second entry takes a position of its own among the menu's actions, so "5
        // KB/s" is found at index 2, not 1.
        auto menus = std::make_unique<MainMenus>(
            source, std::vector<MainMenus::TaskSpeedLimitItem>{{QStringLiteral("Unlimited"), 0},
                                                               {{}, 0, true},
                                                               {QStringLiteral("5 KB/s"), 5},
                                                               {QStringLiteral("100 KB/s"), 100}});
        // Counts how often the menus report a new sorting, the moment at which a window would
        // filter its list again.
        QObject::connect(menus.get(), &MainMenus::sortChanged, [this](const std::string&, bool) { ++filterApplied; });
        return menus;
    }

    // Emitting the signal runs the same refresh as a real opening, without a popup on screen that
    // would have to be waited for and closed.
    static void open(QMenu& menu) { emit menu.aboutToShow(); }
    static void close(QMenu& menu) { emit menu.aboutToHide(); }

    // One letter per item: E enabled, D disabled (both shown), H hidden.
    static std::string states(const MainMenus& menus, const std::vector<const char*>& outlets)
    {
        std::string letters;
        for (const char* outlet : outlets) {
            // A name that matches no item gives "?", so a misspelt or removed outlet fails the
            // comparison instead of crashing. Hidden is tested before enabled, because a hidden
            // item's enabled state does not matter to the user.
            QAction* action = menus.item(QLatin1String(outlet));
            letters += !action ? '?' : !action->isVisible() ? 'H' : action->isEnabled() ? 'E' : 'D';
        }
        return letters;
    }

    static QString title(const MainMenus& menus, const char* outlet)
    {
        return menus.item(QLatin1String(outlet))->text();
    }

    Platform::Value storedSetting(const char* key) const
    {
        // Opens the file again instead of asking the singleton, so a value changed in memory but
        // not saved does not count.
        Platform::UserDefaults reread(dir.pathOf("settings.plist"));
        return reread.objectForKey("GeneralUserSettings")[key];
    }

    // Widgets below need the application first.
    QApplication& app = application();
    // Declared before the defaults and the store, so the folder outlives the objects that keep
    // files in it.
    TestSupport::TempDir dir{"mainmenus"};
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<AppTests::FakeKeyring> keyring = std::make_shared<AppTests::FakeKeyring>();
    std::unique_ptr<Platform::ObjectContext> store;
    std::vector<RVTask::Ptr> tasks;
    std::set<uint32_t> deleted;
    std::vector<uint32_t> selected;
    int viewMode = 0;
    int filterMode = 0;
    int filterApplied = 0;
    QMenu speedLimit;
    std::optional<uint32_t> taskLimit;
    // One entry per question, telling whether it came from the task list's menu, so both the
    // number of questions and their origin can be checked.
    std::vector<bool> limitAsked;
    QWidget* mainWindow = nullptr;
    QWidget* compactWindow = nullptr;

    // The windows around the menus, as the fields above say.
    struct Source : MainMenusSource {
        // Holds a reference to the fixture, so changes to its fields are seen at the next call.
        // The const methods can still record into `limitAsked`, since the reference does not make
        // the fixture const.
        explicit Source(MainMenusTest& test) : t(test) {}
        std::vector<uint32_t> selectedTasksUids() const override { return t.selected; }
        RVTask::Ptr taskWithUID(uint32_t uid) const override
        {
            // Uid 0 and uids past the last task give null; uid 1 is the first element. The range
            // is tested before the index is used.
            return uid >= 1 && uid <= t.tasks.size() && !t.deleted.count(uid) ? RVTask::Ptr(t.tasks[uid - 1]) : nullptr;
        }
        int currentViewMode() const override { return t.viewMode; }
        int currentFilterMode() const override { return t.filterMode; }
        // The preview's items: the selected tasks' files that exist.
        std::vector<QUrl> quickLookItems() const override
        {
            std::vector<QUrl> items;
            for (uint32_t uid : t.selected) {
                // A task without a path gives "", which does not exist as a file and is left out.
                // The index is not checked, so `selected` may hold only uids that addTask
                // returned.
                const std::string path = t.tasks[uid - 1]->targetFilePath().value_or("");
                if (std::filesystem::exists(path))
                    items.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
            }
            return items;
        }
        QMenu* menuSpeedLimit() const override { return &t.speedLimit; }
        std::optional<uint32_t> validateDLTaskSpeedLimit(bool taskList) const override
        {
            t.limitAsked.push_back(taskList);
            return t.taskLimit;
        }
        QWidget* mainWindow() const override { return t.mainWindow; }
        QWidget* compactWindow() const override { return t.compactWindow; }

        MainMenusTest& t;
    };
    Source source{*this};
};

// The order of these names is the order of the letters in the expected strings, so a name moved
// here changes the meaning of each of them. The last one, "miUninstall", stays hidden in all the
// cases below.
const std::vector<const char*> fileItems = {"mmiNewTask",      "mmiEdit",      "mmiDelete", "mmiDeleteWithFiles",
                                            "mmiShowInFinder", "mmiQuickLook", "miClose",   "miUninstall"};
// Start Stop Edit Delete ShowInFinder ShowLog QuickLook Up DeleteWithFiles Down Top Bottom DlSpeedLimit
// UpSpeedLimit StopSeeding
const std::vector<const char*> contextItems = {
    "miStart",           "miStop", "miEdit", "miDelete", "miShowInFinder", "miShowLog",      "miQuickLook",   "miUp",
    "miDeleteWithFiles", "miDown", "miTop",  "miBottom", "miDlSpeedLimit", "miUpSpeedLimit", "cmiStopSeeding"};
// Here the order differs from the context list: the limit item comes third and the start-all and
// stop-all pair sits between "Up" and "Down".
const std::vector<const char*> transfersItems = {"mmiStart",    "mmiStop",       "mmiDSpeedLimit", "mmiUp",
                                                 "mmiStartAll", "mmiStopAll",    "mmiDown",        "mmiTop",
                                                 "mmiBottom",   "mmiSpeedLimit", "mmiUSpeedLimit", "mmiStopSeeding"};

TEST_F(MainMenusTest, EachMenuOpensWithTheStatesOfItsSelectionViewAndModalWindow)
{
    struct Case {
        const char* name;
        // The selected tasks' states; a negative state is a finished task whose file exists.
        std::vector<int> states;
        int view;
        bool modal;
        // Each item of the File, task context and Transfers menus, as listed above, "|" between the menus.
        const char* items;
        const char* deleteTitle;
        const char* startTitle;
        const char* stored = nullptr; // "taskSortType" in the settings
    };
    // For "downloading" the File part EEEHDDEH reads: new, edit and delete enabled, delete with
    // files hidden, show in finder and quick look disabled, close enabled, uninstall hidden. Its
    // context part begins DE, as a running task can be stopped but not started; "suspended" begins
    // ED, the reverse. State 14 begins DD and cannot be edited either, but can still be deleted. A
    // mixed selection gets both start and stop.
    const Case cases[] = {
        {"none", {}, 0, false, "EDDDDDEH|DDDDDDDDDDDDDHH|HHDDEEDDDEHH", "menuTaskDelete", "menuTaskStart"},
        {"downloading", {2}, 0, false, "EEEHDDEH|DEEEDEDEHEEEEHH|DEEEEEEEEEHH", "menuTaskDelete", "menuTaskStart"},
        {"suspended", {6}, 0, false, "EEEHDDEH|EDEEDEDEHEEEEHH|EDEEEEEEEEHH", "menuTaskDelete", "menuTaskStart"},
        {"scheduled", {7}, 0, false, "EEEHDDEH|EDEEDEDEHEEEEHH|EDEEEEEEEEHH", "menuTaskDelete", "menuTaskStart"},
        {"finished", {-9}, 0, false, "EEEEEEEH|EDEEEEEEEEEEEHH|EDEEEEEEEEHH", "menuTaskDelete", "menuTaskStart"},
        {"resumable error", {11}, 0, false, "EEEHDDEH|EDEEDEDEHEEEEHH|EDEEEEEEEEHH", "menuTaskDelete", "menuTaskStart"},
        {"finalization", {14}, 0, false, "EDEHDDEH|DDDEDEDEHEEEEHH|DDEEEEEEEEHH", "menuTaskDelete", "menuTaskStart"},
        {"two unfinished",
         {2, 6},
         0,
         false,
         "EDEHDDEH|EEDEDDDEHEEEEHH|EEEEEEEEEEHH",
         "menuTaskDeleteSelected",
         "menuTaskStartSelected"},
        {"two, one finished",
         {2, -9},
         0,
         false,
         "EDEEDEEH|EEDEDDEEEEEEEHH|EEEEEEEEEEHH",
         "menuTaskDeleteSelected",
         "menuTaskStartSelected"},
        {"files view, none", {}, 1, false, "EDDDDDEH|DDDDDDDDDDDDDHH|HHDDEEDDDEHH", "menuFileDelete", "menuTaskStart"},
        {"files view", {-9}, 1, false, "EDEDEDEH|EDEEEEEEEEEEEHH|EDEEEEEEEEHH", "menuFileDelete", "menuTaskStart"},
        {"files view, two",
         {2, -9},
         1,
         false,
         "EDEDDDEH|EEDEDDEEEEEEEHH|EEEEEEEEEEHH",
         "menuFileDelete",
         "menuTaskStartSelected"},
        {"modal window", {6}, 0, true, "DDDHDDDH|EDEEDEDEHEEEEHH|HHDDEEDDDEHH", "menuTaskDelete", "menuTaskStart"},
        {"modal window, two, one finished",
         {2, -9},
         0,
         true,
         "DDDDDDDH|EEDEDDEEEEEEEHH|HHDDEEDDDEHH",
         "menuTaskDeleteSelected",
         "menuTaskStartSelected"},
        {"sorted by size: no moves",
         {6},
         0,
         false,
         "EEEHDDEH|EDEEDEDDHDDDEHH|EDEDEEDDDEHH",
         "menuTaskDelete",
         "menuTaskStart",
         "fileSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File names repeat from case to case, the first being "file & 0" each time. A file left
        // by a finished task would make the next case's unfinished task look as if it had one, and
        // its preview and delete items would change.
        for (const RVTask::Ptr& task : tasks)
            std::filesystem::remove(task->targetFilePath().value_or(""));
        tasks.clear();
        selected.clear();
        // The sign only carries the request for a file; the task itself gets the absolute value,
        // so -9 makes a task in state 9 with its file on disk.
        for (int state : c.states)
            selected.push_back(addTask(std::abs(state), "file & " + std::to_string(tasks.size()), state < 0));
        viewMode = c.view;
        // Set in each case, because the dictionary is shared and the moving items depend on it:
        // with "priority" up, down, top and bottom can be enabled, with "fileSize" they are
        // disabled even for one selected task. It has to be in place before initSorting reads it.
        KavoSettingsSingleton::sharedSettingsDictionary()["taskSortType"] = c.stored ? c.stored : "priority";
        auto menus = makeMenus();
        menus->initSorting();
        // Lives to the end of the iteration, so the modal state covers all three menus and is gone
        // before the next case.
        QDialog dialog;
        if (c.modal) {
            dialog.setModal(true);
            dialog.show();
            // The menus must not open until the application counts the dialog as modal. The File
            // items and most of the Transfers items are then disabled or hidden, while the context
            // menu keeps its states.
            ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        }
        // All three are opened before any state is read, so a menu that disturbed another's items
        // while opening would be noticed.
        open(menus->fileMenu());
        open(menus->transfersMenu());
        open(menus->taskContextMenu());
        EXPECT_EQ(states(*menus, fileItems) + "|" + states(*menus, contextItems) + "|" + states(*menus, transfersItems),
                  c.items);
        EXPECT_EQ(title(*menus, "mmiDelete"), Localized::text(c.deleteTitle));
        // The same start title is expected in both menus. It depends on how many tasks are
        // selected, whereas the delete title also changes with the view.
        EXPECT_EQ(title(*menus, "mmiStart"), Localized::text(c.startTitle));
        EXPECT_EQ(title(*menus, "miStart"), Localized::text(c.startTitle));
        // Titles made of file names keep their "&" as text.
        if (c.states == std::vector<int>{-9} && c.view == 0) {
            // "&&" is how Qt menus spell a literal ampersand; a single one would vanish and
            // underline the next letter. Only one finished task in the task view puts its file
            // name in the title, hence the condition.
            EXPECT_EQ(title(*menus, "mmiQuickLook"),
                      Localized::textWithArguments("menuQuickLookItem", {QStringLiteral("file && 0")}));
        }
    }
}

TEST_F(MainMenusTest, PerTaskLimitSubmenusTickTheirTasksLimitAndTellTheChoice)
{
    struct Case {
        const char* name;
        bool taskList; // the task list's menu, else the Transfers menu's
        std::optional<uint32_t> limit; // KB/s
        const char* ticked; // "" for none
    };
    // The menus are shared by the cases, so ticks must be taken away as well as set: the third
    // case reopens the menu that showed "Unlimited", and the last one the menu that showed "100
    // KB/s".
    const Case cases[] = {
        {"transfers, limited", false, 100, "100 KB/s"},
        {"task list, no limit", true, 0, "Unlimited"},
        {"a limit no item has", true, 7, ""},
        {"no task", false, std::nullopt, ""},
    };
    auto menus = makeMenus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        limitAsked.clear();
        taskLimit = c.limit;
        QMenu& menu = c.taskList ? menus->taskListSpeedLimitMenu() : menus->taskSpeedLimitMenu();
        open(menu);
        // Opening one menu asks exactly once and for the right list; a second question or the
        // other flag would change this vector.
        EXPECT_EQ(limitAsked, std::vector<bool>{c.taskList});
        // Joins the titles of all ticked items, so two ticks at once would give a longer text and
        // fail.
        QString ticked;
        for (QAction* action : menu.actions())
            if (action->isChecked())
                ticked += action->text();
        EXPECT_EQ(ticked, QLatin1String(c.ticked));
    }
    std::vector<int> chosen;
    QObject::connect(menus.get(), &MainMenus::taskSpeedLimitChosen,
                     [&](int kilobytes) { chosen.push_back(kilobytes); });
    // Index 2 is "5 KB/s" and index 0 "Unlimited". Both menus report through the same signal,
    // which carries the number of kilobytes but not the menu it came from.
    menus->taskListSpeedLimitMenu().actions().at(2)->trigger();
    menus->taskSpeedLimitMenu().actions().at(0)->trigger();
    EXPECT_EQ(chosen, (std::vector<int>{5, 0}));
}

TEST_F(MainMenusTest, ContextMenuIsTheTaskMenuOnlyWithASelection)
{
    auto menus = makeMenus();
    EXPECT_EQ(menus->menuForTaskList(), &menus->listContextMenu());
    selected = {addTask(2, "a"), addTask(6, "b")};
    EXPECT_EQ(menus->menuForTaskList(), &menus->taskContextMenu());
    // No opening signal is emitted here, so the title for two tasks must already be set by the
    // time menuForTaskList returns.
    EXPECT_EQ(title(*menus, "miDelete"), Localized::text("menuTaskDeleteSelected"));
}

TEST_F(MainMenusTest, ClosingTheFileMenuGivesItsShortcutsBack)
{
    auto menus = makeMenus();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Shortcuts of menu items work only while their menu bar belongs to the active window, so the
    // bar is put in a real one and that is activated.
    layout->setMenuBar(&menus->menuBar());
    ASSERT_TRUE(showActive(&window));
    QStringList triggered;
    QObject::connect(&menus->fileMenu(), &QMenu::triggered, [&](QAction* item) { triggered << item->objectName(); });

    // Opened with nothing selected, Delete is disabled and its key does nothing.
    open(menus->fileMenu());
    QTest::keyClick(&window, Qt::Key_Delete);
    EXPECT_TRUE(triggered.isEmpty());

    close(menus->fileMenu());
    // With the menu closed the states of the last opening must not stay: a disabled item also
    // loses its shortcut, and the selection may change without the menu opening again. Everything
    // but the uninstall item is enabled, including the previously disabled delete with files.
    EXPECT_EQ(states(*menus, fileItems), "EEEEEEEH");
    QTest::keyClick(&window, Qt::Key_Delete);
    // The selection is still empty, so an enabled key can reach a command that has nothing to act
    // on.
    EXPECT_EQ(triggered, QStringList{QStringLiteral("mmiDelete")});
}

TEST_F(MainMenusTest, SortChoicesTickBothMenusAndReachTheSettingsFileOnlyFromTheTaskView)
{
    struct Case {
        const char* name;
        const char* stored; // "taskSortType" before start-up; null when missing
        int view;
        const char* chosen;
        std::vector<const char*> ticked; // of both sort menus after the choice, in the order below
        std::string sortString;
        const char* written; // "taskSortType" in the settings file afterwards
        bool directionsEnabled;
    };
    // The ticks follow the order of `sortItems`, context menu first. "completeTime" is read as the
    // date key and comes back as "createTime" even though only the direction was chosen. In the
    // files view the ticks move to the name while the sort string stays "fileSize". "mmiSort5"
    // clears the direction ticks and disables them but keeps the stored key. An unknown key is
    // carried through unchanged.
    const Case cases[] = {
        {"nothing stored, by size",
         nullptr,
         0,
         "cntxMenuSortSize",
         {"cntxMenuSortSize", "cntxMenuSortAsc", "mmiSort4", "mmiSortAsc"},
         "fileSize",
         "fileSize",
         true},
        {"older date key, descending",
         "completeTime",
         0,
         "mmiSortDesc",
         {"cntxMenuSortDate", "cntxMenuSortDesc", "mmiSort2", "mmiSortDesc"},
         "createTime",
         "createTime",
         true},
        {"files view moves only the ticks",
         "fileSize",
         1,
         "mmiSort3",
         {"cntxMenuSortName", "cntxMenuSortAsc", "mmiSort3", "mmiSortAsc"},
         "fileSize",
         "fileSize",
         true},
        {"no sorting", "fileSize", 0, "mmiSort5", {"mmiSort5"}, "fileSize", "fileSize", false},
        {"unknown key ticks no key",
         "bogus",
         0,
         "cntxMenuSortAsc",
         {"cntxMenuSortAsc", "mmiSortAsc"},
         "bogus",
         "bogus",
         true},
    };
    const std::vector<const char*> sortItems = {
        "cntxMenuSortNone", "cntxMenuSortDate", "cntxMenuSortName", "cntxMenuSortSize", "cntxMenuSortAsc",
        "cntxMenuSortDesc", "mmiSort1",         "mmiSort2",         "mmiSort3",         "mmiSort4",
        "mmiSort5",         "mmiSortAsc",       "mmiSortDesc"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from no file at all, so "taskSortAsk" written by an earlier case cannot survive
        // and spoil the check that the files view stores nothing.
        std::filesystem::remove(dir.pathOf("settings.plist"));
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
        if (c.stored)
            KavoSettingsSingleton::sharedSettingsDictionary()["taskSortType"] = c.stored;
        else
            KavoSettingsSingleton::sharedSettingsDictionary().erase("taskSortType");
        // Must come before the settings are opened again below, or the new defaults would read a
        // file without the case's key.
        KavoSettingsSingleton::save();
        // Start-up reads the settings file.
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
        viewMode = c.view;
        filterApplied = 0;
        auto menus = makeMenus();
        menus->initSorting();
        // The fifth item is never shown, so it is chosen here directly.
        menus->menuSortAction(menus->item(QLatin1String(c.chosen)));

        // Collected over both menus, so a choice made in one must also tick its counterpart in the
        // other.
        std::vector<std::string> ticked;
        for (const char* outlet : sortItems)
            if (menus->item(QLatin1String(outlet))->isChecked())
                ticked.push_back(outlet);
        EXPECT_EQ(ticked, std::vector<std::string>(c.ticked.begin(), c.ticked.end()));
        EXPECT_EQ(menus->sortString(), c.sortString);
        EXPECT_EQ(menus->item(QStringLiteral("mmiSortAsc"))->isEnabled(), c.directionsEnabled);
        // Read back from the file. In the files view the old "fileSize" must still be there after
        // choosing the name.
        EXPECT_EQ(storedSetting("taskSortType").toString(), c.written);
        // A change stores both keys; the files view stores nothing.
        EXPECT_EQ(storedSetting("taskSortAsk").isAbsent(), c.view == 1);
        // The counter was reset before initSorting, so this also shows that reading the stored
        // sorting at start-up reports no change. Choosing "no sorting" in the task view still
        // counts as one.
        EXPECT_EQ(filterApplied, c.view == 0 ? 1 : 0);
    }
}

TEST_F(MainMenusTest, ViewMenuTicksTheListsFilterAndFollowsTheViewAndTheWindowsShown)
{
    struct Case {
        const char* name;
        int view;
        bool mainShown;
        bool compactKey;
        const char* filters; // All Active Paused Completed Scheduled (Seeding stays hidden): E, D or H
        const char* ticked; // the ticked filter item; "" for none
        const char* others; // TaskFilter Sort ShowHideTags
    };
    // Being enabled and being ticked are separate: the files view leaves the filters enabled
    // without a tick, while a hidden main window disables them and keeps the tick. Sorting stays
    // available in the files view, but not with the compact window active.
    const Case cases[] = {
        {"task view", 0, true, false, "EEEEEH", "miFilterPaused", "EEE"},
        {"files view", 1, true, false, "EEEEEH", "", "DED"},
        {"main window hidden", 0, false, false, "DDDDDH", "miFilterPaused", "EEE"},
        {"compact window key", 0, false, true, "DDDDDH", "miFilterPaused", "EDD"},
    };
    const std::vector<const char*> filters = {"miFilterAll",       "miFilterActive",    "miFilterPaused",
                                              "miFilterCompleted", "miFilterScheduled", "miFilterSeeding"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewMode = c.view;
        // Mode 2 is the paused filter, the third item when counting from 0.
        filterMode = 2;
        QWidget main;
        QWidget compact;
        mainWindow = &main;
        compactWindow = c.compactKey ? &compact : nullptr;
        // In the other cases the main window exists but is never shown, which is what "hidden"
        // means to the menus here.
        if (c.mainShown) {
            ASSERT_TRUE(showActive(&main));
        }
        if (c.compactKey) {
            ASSERT_TRUE(showActive(&compact));
        }
        auto menus = makeMenus();
        open(menus->viewMenu());
        EXPECT_EQ(states(*menus, filters), c.filters);
        std::string ticked;
        for (const char* filter : filters)
            if (menus->item(QLatin1String(filter))->isChecked())
                ticked += filter;
        EXPECT_EQ(ticked, c.ticked);
        EXPECT_EQ(states(*menus, {"mmiTaskFilter", "mmiSort", "mmiShowHideTags"}), c.others);
    }
    // The last iteration's widgets are already destroyed, and the menus opened below would
    // otherwise be handed their addresses.
    mainWindow = compactWindow = nullptr;

    // This setting is kept in the standard defaults, not in the test's own file, so it would reach
    // other tests. The check below is non-fatal, so the removal after it runs even when the title
    // is wrong.
    Platform::UserDefaults::standardUserDefaults().setObject(false, "VisibleTagsPanel");
    auto menus = makeMenus();
    open(menus->viewMenu());
    EXPECT_EQ(title(*menus, "mmiShowHideTags"), Localized::text("menuShowTags"));
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("VisibleTagsPanel");
}

TEST_F(MainMenusTest, ViewShowIsAHeadingOverTheFiltersThatAClickLeavesAlone)
{
    viewMode = 0;
    filterMode = 0;
    QWidget main;
    mainWindow = &main;
    ASSERT_TRUE(showActive(&main));
    auto menus = makeMenus();
    QMenu& view = menus->viewMenu();
    int triggered = 0;
    QObject::connect(&view, &QMenu::triggered, [&](QAction*) { ++triggered; });
    // A real popup is needed here: the heading's widget is laid out and can be clicked only in a
    // menu that is on screen. Showing it also emits the opening signal by itself.
    view.popup(QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
    auto* show = qobject_cast<QWidgetAction*>(menus->item(QStringLiteral("mmiTaskFilter")));
    ASSERT_TRUE(show);
    QWidget* heading = show->defaultWidget();
    // The pointer is tested before it is used, and the heading must be visible for the click to
    // mean anything.
    ASSERT_TRUE(heading && heading->isVisible());
    // Read through the property system, so the test does not depend on the widget's class; a
    // widget without such a property would give an empty text.
    EXPECT_EQ(heading->property("text").toString(), "Show");
    QTest::mouseClick(heading, Qt::LeftButton, {}, heading->rect().center());
    // Lets queued events run first, since a menu that closes or triggers slightly later would
    // otherwise go unnoticed.
    QApplication::processEvents();
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(view.isVisible());
    // An open popup holds the mouse and keyboard, so it is closed before the test ends.
    view.hide();
    mainWindow = nullptr;
}

TEST_F(MainMenusTest, WindowMenuTicksTheActiveWindowAndTheSpeedSubmenuFollowsTheMainWindowsMenu)
{
    auto menus = makeMenus();
    QWidget main;
    QWidget compact;
    mainWindow = &main;
    ASSERT_TRUE(showActive(&main));
    open(menus->windowMenu());
    EXPECT_TRUE(menus->item(QStringLiteral("mmiKavo"))->isChecked());
    EXPECT_FALSE(menus->item(QStringLiteral("miCompact"))->isChecked());
    EXPECT_EQ(title(*menus, "miSwitchToCompact"), Localized::text("menuCompact"));

    compactWindow = &compact;
    // Hidden so that only the compact window can be active. The tick then moves, and the switching
    // item offers the way back to the full window.
    main.hide();
    ASSERT_TRUE(showActive(&compact));
    open(menus->windowMenu());
    EXPECT_FALSE(menus->item(QStringLiteral("mmiKavo"))->isChecked());
    EXPECT_TRUE(menus->item(QStringLiteral("miCompact"))->isChecked());
    EXPECT_EQ(title(*menus, "miSwitchToCompact"), Localized::text("menuFull"));

    QAction* unlimited = speedLimit.addAction(QStringLiteral("unlimited"));
    open(menus->speedLimitMenu());
    // Compares pointers: the submenu shows the very actions of the main window's menu, so
    // triggering one there triggers the same action.
    EXPECT_EQ(menus->speedLimitMenu().actions(), QList<QAction*>{unlimited});
    QAction* limited = speedLimit.addAction(QStringLiteral("limited"));
    open(menus->speedLimitMenu());
    // The second opening must replace the contents. Adding to them would give three entries, with
    // the first action listed twice or kept out of order.
    EXPECT_EQ(menus->speedLimitMenu().actions(), (QList<QAction*>{unlimited, limited}));
}

} // namespace
