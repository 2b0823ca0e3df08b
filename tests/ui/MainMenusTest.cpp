// The menu bar and the task list's menus: the states each menu takes when it opens for a selection, a view and
// a modal window; the File menu given back whole when it closes; the sort state read from and written to the
// settings file; the Window menu's ticks and the speed submenu refilled at each opening.

#include "UI/MainWindow/MainMenus.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "app/FakeKeyring.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace UiTest;

namespace {

class MainMenusTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
        std::string error;
        store = Platform::ObjectContext::open(dir.pathOf("Kavo3Data.storedata"), KavoModel::model(),
                                              Platform::StoreOptions::standard(), &error);
        ASSERT_TRUE(store) << error;
    }
    void TearDown() override
    {
        KavoSettingsSingleton::setStores(Platform::UserDefaults::standardUserDefaults(), keyring);
        UiFixture::TearDown();
    }

    // A task in that state; `withFile` writes its target file.
    uint32_t addTask(int state, const std::string& name, bool withFile = false)
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        const uint32_t uid = uint32_t(tasks.size() + 1);
        task->setUid(uid);
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setUrl("http://127.0.0.1/" + name);
        task->setTargetFilePath(dir.pathOf(name));
        if (withFile)
            std::ofstream(dir.pathOf(name)) << "data";
        tasks.push_back(task);
        return uid;
    }

    std::unique_ptr<MainMenus> makeMenus()
    {
        MainMenus::Seams seams;
        seams.selectedTasksUids = [this] { return selected; };
        seams.taskWithUID = [this](uint32_t uid) {
            return uid >= 1 && uid <= tasks.size() && !deleted.count(uid) ? RVTask::Ptr(tasks[uid - 1]) : nullptr;
        };
        seams.currentViewMode = [this] { return viewMode; };
        seams.currentFilterMode = [this] { return filterMode; };
        // The preview's items: the selected tasks' files that exist.
        seams.quickLookItems = [this] {
            std::vector<QUrl> items;
            for (uint32_t uid : selected) {
                const std::string path = tasks[uid - 1]->targetFilePath().value_or("");
                if (std::filesystem::exists(path))
                    items.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
            }
            return items;
        };
        seams.menuSpeedLimit = [this] { return &speedLimit; };
        seams.sortChanged = [this](const std::string&, bool) { ++filterApplied; };
        seams.mainWindow = [this] { return mainWindow; };
        seams.compactWindow = [this] { return compactWindow; };
        return std::make_unique<MainMenus>(seams);
    }

    static void open(QMenu& menu) { emit menu.aboutToShow(); }
    static void close(QMenu& menu) { emit menu.aboutToHide(); }

    // One letter per item: E enabled, D disabled (both shown), H hidden.
    static std::string states(const MainMenus& menus, const std::vector<const char*>& outlets)
    {
        std::string letters;
        for (const char* outlet : outlets) {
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
        Platform::UserDefaults reread(dir.pathOf("settings.plist"));
        return reread.objectForKey("GeneralUserSettings")[key];
    }

    // Widgets below need the application first.
    QApplication& app = application();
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
    QWidget* mainWindow = nullptr;
    QWidget* compactWindow = nullptr;
};

const std::vector<const char*> fileItems = {"mmiNewTask",      "mmiEdit",      "mmiDelete", "mmiDeleteWithFiles",
                                            "mmiShowInFinder", "mmiQuickLook", "miClose"};
const std::vector<const char*> contextItems = {"miStart",     "miStop",         "miEdit",
                                               "miDelete",    "miShowInFinder", "miShowLog",
                                               "miQuickLook", "miUp",           "miDeleteWithFiles"};
const std::vector<const char*> transfersItems = {"mmiStart", "mmiStop", "mmiDSpeedLimit", "mmiUp"};

TEST_F(MainMenusTest, EachMenuOpensWithTheStatesOfItsSelectionViewAndModalWindow)
{
    struct Case {
        const char* name;
        // The selected tasks' states; a negative state is a finished task whose file exists.
        std::vector<int> states;
        int view;
        bool modal;
        const char* file; // NewTask Edit Delete DeleteWithFiles ShowInFinder QuickLook Close
        const char* context; // Start Stop Edit Delete ShowInFinder ShowLog QuickLook Up DeleteWithFiles
        const char* transfers; // Start Stop DSpeedLimit Up
        const char* deleteTitle;
        const char* startTitle;
    };
    const Case cases[] = {
        {"none", {}, 0, false, "EDDDDDE", "DDDDDDDDD", "HHDD", "menuTaskDelete", "menuTaskStart"},
        {"downloading", {2}, 0, false, "EEEHDDE", "DEEEDEDEH", "DEEE", "menuTaskDelete", "menuTaskStart"},
        {"suspended", {6}, 0, false, "EEEHDDE", "EDEEDEDEH", "EDEE", "menuTaskDelete", "menuTaskStart"},
        {"scheduled", {7}, 0, false, "EEEHDDE", "EDEEDEDEH", "EDEE", "menuTaskDelete", "menuTaskStart"},
        {"finished", {-9}, 0, false, "EEEEEEE", "EDEEEEEEE", "EDEE", "menuTaskDelete", "menuTaskStart"},
        {"resumable error", {11}, 0, false, "EEEHDDE", "EDEEDEDEH", "EDEE", "menuTaskDelete", "menuTaskStart"},
        {"finalization", {14}, 0, false, "EDEHDDE", "DDDEDEDEH", "DDEE", "menuTaskDelete", "menuTaskStart"},
        {"two unfinished",
         {2, 6},
         0,
         false,
         "EDEHDDE",
         "EEDEDDDEH",
         "EEEE",
         "menuTaskDeleteSelected",
         "menuTaskStartSelected"},
        {"two, one finished",
         {2, -9},
         0,
         false,
         "EDEEDEE",
         "EEDEDDEEE",
         "EEEE",
         "menuTaskDeleteSelected",
         "menuTaskStartSelected"},
        {"files view", {-9}, 1, false, "EDEDEDE", "EDEEEEEEE", "EDEE", "menuFileDelete", "menuTaskStart"},
        {"modal window", {6}, 0, true, "DDDHDDD", "EDEEDEDEH", "HHDD", "menuTaskDelete", "menuTaskStart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RVTask::Ptr& task : tasks)
            std::filesystem::remove(task->targetFilePath().value_or(""));
        tasks.clear();
        selected.clear();
        for (int state : c.states)
            selected.push_back(addTask(std::abs(state), "file & " + std::to_string(tasks.size()), state < 0));
        viewMode = c.view;
        auto menus = makeMenus();
        menus->initSorting();
        QDialog dialog;
        if (c.modal) {
            dialog.setModal(true);
            dialog.show();
            ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        }
        open(menus->fileMenu());
        EXPECT_EQ(states(*menus, fileItems), c.file);
        EXPECT_EQ(title(*menus, "mmiDelete"), Localized::text(c.deleteTitle));
        open(menus->transfersMenu());
        EXPECT_EQ(states(*menus, transfersItems), c.transfers);
        EXPECT_EQ(title(*menus, "mmiStart"), Localized::text(c.startTitle));
        open(menus->taskContextMenu());
        EXPECT_EQ(states(*menus, contextItems), c.context);
        EXPECT_EQ(title(*menus, "miStart"), Localized::text(c.startTitle));
        // Titles made of file names keep their "&" as text.
        if (c.states == std::vector<int>{-9} && c.view == 0)
            EXPECT_EQ(title(*menus, "mmiQuickLook"),
                      Localized::textWithArguments("menuQuickLookItem", {QStringLiteral("file && 0")}));
    }
}

TEST_F(MainMenusTest, ContextMenuIsTheTaskMenuOnlyWithASelection)
{
    auto menus = makeMenus();
    EXPECT_EQ(menus->menuForTaskList(), &menus->listContextMenu());
    selected = {addTask(2, "a"), addTask(6, "b")};
    EXPECT_EQ(menus->menuForTaskList(), &menus->taskContextMenu());
    EXPECT_EQ(title(*menus, "miDelete"), Localized::text("menuTaskDeleteSelected"));
}

TEST_F(MainMenusTest, ClosingTheFileMenuGivesItsShortcutsBack)
{
    auto menus = makeMenus();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setMenuBar(&menus->menuBar());
    ASSERT_TRUE(showActive(&window));
    QStringList triggered;
    QObject::connect(menus.get(), &MainMenus::itemTriggered, [&](const QString& outlet) { triggered << outlet; });

    // Opened with nothing selected, Delete is disabled and its key does nothing.
    open(menus->fileMenu());
    QTest::keyClick(&window, Qt::Key_Delete);
    EXPECT_TRUE(triggered.isEmpty());

    close(menus->fileMenu());
    EXPECT_EQ(states(*menus, fileItems), "EEEEEEE");
    EXPECT_FALSE(menus->item(QStringLiteral("miUninstall"))->isVisible());
    QTest::keyClick(&window, Qt::Key_Delete);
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
        const char* written; // "taskSortType" in the settings file afterwards; null when missing
        bool directionsEnabled;
    };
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
         nullptr,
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
        std::filesystem::remove(dir.pathOf("settings.plist"));
        defaults = std::make_unique<Platform::UserDefaults>(dir.pathOf("settings.plist"));
        KavoSettingsSingleton::setStores(*defaults, keyring);
        if (c.stored)
            KavoSettingsSingleton::sharedSettingsDictionary()["taskSortType"] = c.stored;
        else
            KavoSettingsSingleton::sharedSettingsDictionary().erase("taskSortType");
        viewMode = c.view;
        filterApplied = 0;
        auto menus = makeMenus();
        menus->initSorting();
        // The fifth item is never shown, so it is chosen here directly.
        menus->menuSortAction(menus->item(QLatin1String(c.chosen)));

        std::vector<std::string> ticked;
        for (const char* outlet : sortItems)
            if (menus->item(QLatin1String(outlet))->isChecked())
                ticked.push_back(outlet);
        EXPECT_EQ(ticked, std::vector<std::string>(c.ticked.begin(), c.ticked.end()));
        EXPECT_EQ(menus->sortString(), c.sortString);
        EXPECT_EQ(menus->item(QStringLiteral("mmiSortAsc"))->isEnabled(), c.directionsEnabled);
        const Platform::Value written = storedSetting("taskSortType");
        if (c.written)
            EXPECT_EQ(written.toString(), c.written);
        else
            EXPECT_TRUE(written.isAbsent());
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
        filterMode = 2;
        QWidget main;
        QWidget compact;
        mainWindow = &main;
        compactWindow = c.compactKey ? &compact : nullptr;
        if (c.mainShown)
            ASSERT_TRUE(showActive(&main));
        if (c.compactKey)
            ASSERT_TRUE(showActive(&compact));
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
    mainWindow = compactWindow = nullptr;

    Platform::UserDefaults::standardUserDefaults().setObject(false, "VisibleTagsPanel");
    auto menus = makeMenus();
    open(menus->viewMenu());
    EXPECT_EQ(title(*menus, "mmiShowHideTags"), Localized::text("menuShowTags"));
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("VisibleTagsPanel");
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
    main.hide();
    ASSERT_TRUE(showActive(&compact));
    open(menus->windowMenu());
    EXPECT_FALSE(menus->item(QStringLiteral("mmiKavo"))->isChecked());
    EXPECT_TRUE(menus->item(QStringLiteral("miCompact"))->isChecked());
    EXPECT_EQ(title(*menus, "miSwitchToCompact"), Localized::text("menuFull"));

    QAction* unlimited = speedLimit.addAction(QStringLiteral("unlimited"));
    open(menus->speedLimitMenu());
    EXPECT_EQ(menus->speedLimitMenu().actions(), QList<QAction*>{unlimited});
    QAction* limited = speedLimit.addAction(QStringLiteral("limited"));
    open(menus->speedLimitMenu());
    EXPECT_EQ(menus->speedLimitMenu().actions(), (QList<QAction*>{unlimited, limited}));
}

} // namespace
