// The tray: its menu rebuilt at each opening from the store and the stored settings, the click on the icon,
// and the application icon.

#include "UI/MainWindow/DockTile.h"
#include "Model/Records/KavoModel.h"
#include "Model/Records/RVUrl.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "Platform/UserDefaults.h"
#include "support/SavedEnvironment.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace UiTest;

namespace {

// Drives a tray tile with no main window behind it: the tests set the stored settings, the agent
// flag and the task list, open the menu, and check its items. Whatever the tile asks for is
// appended as a name to the fixture's calls, which tests clear before a click and compare after
// it. Since each opening rebuilds the menu, items are looked up again by object name after
// opened(), not kept from an earlier one.
Platform::UserDefaults& storedDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

class DockTileTest : public UiFixture {
protected:
    // The bus address is replaced before the base SetUp and before any tile exists, so neither can
    // see the real one. The two settings are removed because the defaults object is shared, and a
    // value left by an earlier test would change which items appear or are ticked.
    void SetUp() override
    {
        // The tray icon looks for a tray on the session bus: never the machine's.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.pathOf("no-session-bus")).c_str(), 1);
        UiFixture::SetUp();
        storedDefaults().removeObjectForKey("SpeedLimitType");
        storedDefaults().removeObjectForKey("EnabledPlugin");
        store = TestSupport::openTaskStore(dir);
        ASSERT_TRUE(store);
    }

    // Puts the task both in the store and in tasks, the list the tile reads through its allTasks
    // seam. A larger completedSecondsAgo means an older task: 70 is completed a minute before 10.
    // Unfinished states get a completion time too, which lets a test show that the state, not the
    // time, keeps them off a list.
    RVTask::Ptr makeTask(uint32_t uid, int state, const std::string& name, int completedSecondsAgo = 0)
    {
        RVUrl::Ptr task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uid);
        task->setTypeValue(0);
        task->setStateValue(state);
        task->setUrl("http://127.0.0.1/" + name);
        task->setTargetFilePath(dir.pathOf(name));
        task->setCompleteTime(std::chrono::time_point_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now() - std::chrono::seconds(completedSecondsAgo)));
        tasks.push_back(task);
        return task;
    }

    // The agent and task seams read the fixture at call time, so a test can change agentInstalled
    // or tasks after the tile is made and see it at the next opening. They capture the fixture by
    // pointer, so the tile must not outlive it; a local in the test body does not.
    std::unique_ptr<DockTile> makeTile()
    {
        DockTile::Seams seams;
        seams.isExistAgent = [this] { return agentInstalled; };
        seams.allTasks = [this] { return tasks; };
        // The main window's items, which the tray triggers.
        auto mainWindowItem = [this](std::string name) {
            // Each action sits in its own allocation, so the pointers handed to the seams stay
            // valid when the vector grows and moves its elements.
            QAction* action = mainWindowItems.emplace_back(std::make_unique<QAction>()).get();
            QObject::connect(action, &QAction::triggered, [this, name] { calls.push_back(name); });
            return action;
        };
        seams.unlimSpeed = mainWindowItem("unlimSpeed");
        seams.limitSpeed = mainWindowItem("limitSpeed");
        seams.autoSpeed = mainWindowItem("autoSpeed");
        seams.startAllTasks = mainWindowItem("startAllTasks");
        seams.stopAllTasks = mainWindowItem("stopAllTasks");
        auto tile = std::make_unique<DockTile>(seams);
        DockTile* t = tile.get();
        QObject::connect(t, &DockTile::taskChosen,
                         [this](uint32_t uid) { calls.push_back("openTask " + std::to_string(uid)); });
        // Returns a slot that holds its own copy of the name, since it runs long after this call
        // has ended.
        auto record = [this](std::string name) { return [this, name] { calls.push_back(name); }; };
        QObject::connect(t, &DockTile::newTaskChosen, record("showAddTaskHandler"));
        QObject::connect(t, &DockTile::enablePluginChosen, record("docMenuEnablePlugin"));
        QObject::connect(t, &DockTile::disablePluginChosen, record("docMenuDisablePlugin"));
        QObject::connect(t, &DockTile::showMainWindowChosen, record("showMainWindow"));
        QObject::connect(t, &DockTile::quitChosen, record("quit"));
        return tile;
    }

    // The menu as it opens: rebuilt by its aboutToShow.
    static QMenu& opened(DockTile& tile)
    {
        // Emitted by hand, so no popup is shown; the slot runs directly, and the menu is rebuilt
        // by the time emit returns.
        emit tile.menu().aboutToShow();
        return tile.menu();
    }

    // Separators become "-", so one list comparison covers the items, their order and their
    // grouping.
    static QStringList keys(const QMenu& menu)
    {
        QStringList names;
        for (QAction* action : menu.actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return names;
    }

    // Null both when the key is missing and when the item has no submenu, so callers assert before
    // using it.
    static QMenu* submenu(QMenu& menu, const char* key)
    {
        for (QAction* action : menu.actions())
            if (action->objectName() == QLatin1String(key))
                return action->menu();
        return nullptr;
    }

    // Searches this menu's own items only; an entry of a submenu needs submenu() first.
    static QAction* item(QMenu& menu, const char* key)
    {
        for (QAction* action : menu.actions())
            if (action->objectName() == QLatin1String(key))
                return action;
        return nullptr;
    }

    // Members are destroyed in reverse order: the tasks go before the store they came from, the
    // store before the directory it was opened in, and this one last.
    TestSupport::SavedEnvironment savedEnvironment{"DBUS_SESSION_BUS_ADDRESS"};
    TestSupport::TempDir dir{"docktile"};
    std::unique_ptr<Platform::ObjectContext> store;
    std::vector<RVTask::Ptr> tasks;
    bool agentInstalled = false;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<QAction>> mainWindowItems;
};

TEST_F(DockTileTest, PluginItemFollowsTheAgentAndTheStoredSwitch)
{
    struct Case {
        bool agent;
        std::optional<bool> enabled;
        const char* item; // null: no plug-in item
        const char* action;
    };
    // Without the agent the item is absent even when the switch is on. With it, a missing switch
    // gives the same item as a stored NO.
    const Case cases[] = {
        {false, true, nullptr, nullptr},
        {false, std::nullopt, nullptr, nullptr},
        {true, true, "menuDisablePlugin", "docMenuDisablePlugin"},
        {true, false, "menuEnablePlugin", "docMenuEnablePlugin"},
        {true, std::nullopt, "menuEnablePlugin", "docMenuEnablePlugin"},
    };
    // One tile serves all the cases, so an item left over from the previous opening would fail the
    // comparison.
    auto tile = makeTile();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("agent ") + (c.agent ? "yes" : "no") + ", EnabledPlugin " +
                     (c.enabled ? (*c.enabled ? "YES" : "NO") : "missing"));
        agentInstalled = c.agent;
        if (c.enabled)
            storedDefaults().setObject(Platform::Value(*c.enabled), "EnabledPlugin");
        else
            storedDefaults().removeObjectForKey("EnabledPlugin");
        QStringList expected = {"menuNewTask",
                                "-",
                                "menuLastTasks",
                                "menuTransfersSpeedlimit",
                                "-",
                                "menuStartAll",
                                "menuStopAll",
                                "-",
                                "menuShowKavo",
                                "menuQuit"};
        // Index 2 is the place after "menuNewTask" and the first separator, just before
        // "menuLastTasks".
        if (c.item)
            expected.insert(2, QLatin1String(c.item));
        QMenu& menu = opened(*tile);
        EXPECT_EQ(keys(menu), expected);
        calls.clear();
        if (c.item) {
            item(menu, c.item)->trigger();
            EXPECT_EQ(calls, std::vector<std::string>{c.action});
        }
    }
}

TEST_F(DockTileTest, ShowAndQuitItemsBringTheWindowBackAndQuit)
{
    const struct {
        const char* item;
        const char* action;
    } cases[] = {{"menuShowKavo", "showMainWindow"}, {"menuQuit", "quit"}};
    auto tile = makeTile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        calls.clear();
        QAction* action = item(opened(*tile), c.item);
        ASSERT_TRUE(action);
        action->trigger();
        EXPECT_EQ(calls, std::vector<std::string>{c.action});
    }
}

TEST_F(DockTileTest, SpeedItemsAreTickedByTheStoredMode)
{
    struct Case {
        std::optional<int64_t> stored;
        int ticked; // -1: none
    };
    // A missing mode ticks the same item as 0, and 3, which is beyond the three items, ticks none.
    const Case cases[] = {{std::nullopt, 0}, {0, 0}, {1, 1}, {2, 2}, {3, -1}};
    const char* keysInOrder[] = {"menuTransfersSpeedlimitNone", "menuTransfersSpeedlimitManual",
                                 "menuTransfersSpeedlimitSmart"};
    auto tile = makeTile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "missing");
        if (c.stored)
            storedDefaults().setObject(Platform::Value(*c.stored), "SpeedLimitType");
        else
            storedDefaults().removeObjectForKey("SpeedLimitType");
        QMenu* speed = submenu(opened(*tile), "menuTransfersSpeedlimit");
        ASSERT_TRUE(speed);
        ASSERT_EQ(keys(*speed).size(), 3);
        for (int type = 0; type < 3; ++type) {
            QAction* action = item(*speed, keysInOrder[type]);
            ASSERT_TRUE(action) << keysInOrder[type];
            EXPECT_EQ(action->isChecked(), type == c.ticked) << keysInOrder[type];
            // The item's data is its type plus 71, so the three items carry 71, 72 and 73.
            EXPECT_EQ(action->data().toInt(), 71 + type);
        }
    }

    // A choice reaches the controller, and the next opening reads the mode the controller stored.
    storedDefaults().setObject(Platform::Value(int64_t(0)), "SpeedLimitType");
    calls.clear();
    item(*submenu(opened(*tile), "menuTransfersSpeedlimit"), "menuTransfersSpeedlimitManual")->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"limitSpeed"});
    // The action behind the click only records its name here, so the test stores the new mode
    // itself before reopening.
    storedDefaults().setObject(Platform::Value(int64_t(1)), "SpeedLimitType");
    QMenu* speed = submenu(opened(*tile), "menuTransfersSpeedlimit");
    EXPECT_TRUE(item(*speed, "menuTransfersSpeedlimitManual")->isChecked());
    EXPECT_FALSE(item(*speed, "menuTransfersSpeedlimitNone")->isChecked());
}

TEST_F(DockTileTest, LastTasksListsTheNewestFinishedByIdEvenOnceDeleted)
{
    auto tile = makeTile();
    // With no tasks the submenu is still there, only empty.
    QMenu* last = submenu(opened(*tile), "menuLastTasks");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->actions().isEmpty());

    // These two complete at the present moment, later than all the finished ones below, so they
    // would head the list if it went by time alone.
    makeTask(50, 6, "running.bin", 0);
    makeTask(51, 2, "waiting.bin", 0);
    // Seven finished tasks, completed 70, 10, 60, 20, 50, 30 and 40 seconds ago.
    const int agesInStore[] = {70, 10, 60, 20, 50, 30, 40};
    // Ids follow the position, not the age: i = 1 makes id 2, aged 10 seconds and named
    // "done10&co.bin".
    for (int i = 0; i < 7; ++i)
        makeTask(uint32_t(i + 1), 9, "done" + std::to_string(agesInStore[i]) + (i == 1 ? "&co.bin" : ".bin"),
                 agesInStore[i]);

    last = submenu(opened(*tile), "menuLastTasks");
    ASSERT_TRUE(last);
    QStringList titles;
    std::vector<uint32_t> uids;
    for (QAction* action : last->actions()) {
        titles << action->text();
        uids.push_back(action->data().toUInt());
    }
    // Only five of the seven are listed, newest first, so those aged 60 and 70 drop out. The
    // ampersand is doubled because Qt takes a single one in an action's text as a shortcut mark.
    EXPECT_EQ(titles, QStringList({"done10&&co.bin", "done20.bin", "done30.bin", "done40.bin", "done50.bin"}));
    // The ages 10, 20, 30, 40 and 50 stand at indexes 1, 3, 5, 6 and 4 of agesInStore, which gives
    // these ids.
    EXPECT_EQ(uids, (std::vector<uint32_t>{2, 4, 6, 7, 5}));

    // The item holds the id only: the task's deletion leaves a click that asks for the id.
    QAction* first = last->actions().front();
    store->deleteObject(tasks[2]);
    tasks.erase(tasks.begin() + 2);
    calls.clear();
    first->trigger();
    EXPECT_EQ(calls, std::vector<std::string>{"openTask 2"});

    // Reopening drops the old submenu and its items.
    const int before = int(tile->menu().findChildren<QMenu*>().size());
    opened(*tile);
    // findChildren searches the whole tree under the menu, so a submenu kept from the previous
    // opening would raise the count.
    EXPECT_EQ(int(tile->menu().findChildren<QMenu*>().size()), before);
}

TEST_F(DockTileTest, IconClickBringsTheApplicationForwardAndIconIsShared)
{
    auto tile = makeTile();
    // Context is the request for the menu, which must not also bring the window forward; Trigger
    // is the plain click.
    emit tile->trayIcon().activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(calls.empty());
    emit tile->trayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(calls, std::vector<std::string>{"showMainWindow"});

    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    tile->setApplicationIconImage(image);
    // One call has to set both icons; the solid fill makes the centre pixel enough to recognise
    // the image.
    for (const QIcon& icon : {QApplication::windowIcon(), tile->trayIcon().icon()}) {
        const QImage shown = icon.pixmap(32, 32).toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::blue));
    }
    // The tray must show the very menu object that is rebuilt on aboutToShow, hence the comparison
    // of addresses.
    EXPECT_EQ(tile->trayIcon().contextMenu(), &tile->menu());
}

} // namespace
