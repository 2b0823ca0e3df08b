// The log window over the real controller: opened from the menus for the first selected task, following the
// list's selection, copying its lines with Edit > Copy while it is the active window, keeping the application's
// view of it current and closed by the controller; and, on the real engine, gaining a downloading task's lines by its
// own refresh.

#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "support/NginxPeer.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtWidgets/QListView>
#include <QtWidgets/QTableView>

namespace {

using namespace std::chrono_literals;
using MainWindowTests::taskRows;

class LogWindowCommandsTest : public MainWindowTests::MainWindowFixture {
protected:
    QListView* taskListView() const { return qobject_cast<QListView*>(controller->taskManager()->view()); }

    void selectRow(int row)
    {
        QListView* list = taskListView();
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        AppTests::drainEvents();
    }

    int rows(KavoLogWindowController& log) const { return log.logTable()->model()->rowCount(); }
};

TEST_F(LogWindowCommandsTest, TheLogItemShowsTheFirstSelectedTaskAndTheWindowFollowsTheSelection)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    for (const char* url : {"http://127.0.0.1/a.zip", "http://127.0.0.1/b.zip"}) {
        const std::optional<uint32_t> uid = addTask({{"url", url}});
        ASSERT_TRUE(uid);
        face().tasker()->taskWithUID(*uid)->setDownloadLog({KavoLogItem(url, 0, false)});
    }
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 2; }));
    MainWindowCommands& commands = *controller->commands();
    const ViewState& view = face().viewState();
    MainMenus& menus = commands.menus();
    EXPECT_EQ(commands.logWindowController(), nullptr) << "made on first use";
    EXPECT_FALSE(view.isLogWindowShowed());

    selectRow(1);
    const uint32_t second = controller->selectedTasksUids().at(0);
    emit menus.windowMenu().aboutToShow();
    ASSERT_TRUE(menus.item(QStringLiteral("mmiShowLog"))->isEnabled());
    menus.item(QStringLiteral("mmiShowLog"))->trigger();
    KavoLogWindowController* log = commands.logWindowController();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->window()->isVisible());
    EXPECT_TRUE(view.isLogWindowShowed());
    EXPECT_EQ(view.logWindowUid(), second);
    EXPECT_EQ(size_t(rows(*log)), face().tasker()->taskWithUID(second)->downloadLog().size());
    EXPECT_GE(rows(*log), 1);

    selectRow(0);
    const uint32_t first = controller->selectedTasksUids().at(0);
    ASSERT_NE(first, second);
    EXPECT_EQ(view.logWindowUid(), first);
    EXPECT_EQ(log->task(), face().tasker()->taskWithUID(first));

    // Edit > Copy copies the log's lines while the log window is the active one, the addresses otherwise.
    ASSERT_TRUE(UiTest::showActive(log->window()));
    log->logTable()->selectRow(0);
    menus.item(QStringLiteral("mmiFileCopy"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              face().tasker()->taskWithUID(first)->downloadLog().at(0).textLine());
    log->logMenu()->actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), face().tasker()->taskWithUID(first)->logText())
        << "the whole log reaches the clipboard";
    emit menus.windowMenu().aboutToShow();
    EXPECT_TRUE(menus.item(QStringLiteral("mmiShowLog"))->isChecked());
    ASSERT_TRUE(UiTest::showActive(window()));
    menus.item(QStringLiteral("mmiFileCopy"))->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("http://127.0.0.1/")))
        << QGuiApplication::clipboard()->text().toStdString();

    selectRow(1);
    controller->deselectAll();
    AppTests::drainEvents();
    EXPECT_EQ(log->task(), nullptr);
    EXPECT_EQ(view.logWindowUid(), second) << "no task keeps the last id";
    EXPECT_EQ(rows(*log), 0);
    emit menus.windowMenu().aboutToShow();
    EXPECT_FALSE(menus.item(QStringLiteral("mmiShowLog"))->isEnabled()) << "no selection, no log to show";

    // The controller closes it when its task is deleted; the main window comes back and polling stops.
    controller->closeLogWindow();
    EXPECT_FALSE(log->window()->isVisible());
    EXPECT_FALSE(view.isLogWindowShowed());
    EXPECT_FALSE(log->logRefreshTimer().isActive());
    EXPECT_TRUE(UiTest::waitUntil([&] { return window()->isActiveWindow(); }));
}

TEST_F(LogWindowCommandsTest, AnOpenLogWindowGainsTheLinesOfADownloadingTaskByItself)
{
    TestSupport::NginxOptions options;
    options.limitRate = "50k";
    TestSupport::NginxPeer nginx(options);
    nginx.putRandomFile("slow.bin", 3 * 1024 * 1024, 5);
    launchWithWindowOnTheEngine();
    ASSERT_TRUE(UiTest::showActive(window()));
    ASSERT_TRUE(addTask({{"url", nginx.httpUrl("/slow.bin")}}));
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 1; }));
    selectRow(0);
    const RVTask::Ptr task = face().tasker()->taskWithUID(controller->selectedTasksUids().at(0));
    ASSERT_TRUE(task);
    // Paused first, so that the window is open before the lines of a running download come.
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return task->stateValue() == 2; }, 20s));
    face().singleTaskStop(task);
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return task->stateValue() == 6; }, 20s)) << task->stateValue();

    controller->commands()->menus().item(QStringLiteral("mmiShowLog"))->trigger();
    KavoLogWindowController* log = controller->commands()->logWindowController();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->task(), task);
    // From here nothing reloads the window, not even the list's selection: only its own timer can bring the
    // lines the download writes.
    controller->taskManager()->hooks().selectedTaskDidChange = {};
    const int shownAtOpening = rows(*log);
    EXPECT_TRUE(log->logRefreshTimer().isActive());
    face().singleTaskStart(task);
    ASSERT_TRUE(AppTests::runLoopUntil([&] { return rows(*log) > shownAtOpening; }, 20s))
        << rows(*log) << " rows for " << task->downloadLog().size() << " lines, state " << task->stateValue();
    EXPECT_EQ(task->stateValue(), 2) << "the lines came while it downloads";
    EXPECT_EQ(size_t(rows(*log)), task->downloadLog().size());
    const int last = rows(*log) - 1;
    EXPECT_EQ(log->logTable()->model()->index(last, 1).data().toString().toStdString().substr(0, 10),
              task->downloadLog().at(size_t(last)).message().substr(0, 10));
}

} // namespace
