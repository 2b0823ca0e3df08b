// The main window's list follows the task session: a task changed by any route (the menu's start and stop, the
// engine's report, completion, an edit, a delete) has its row redrawn exactly once, over the real list model
// and the launched controller on the scripted engine.

#include "TaskListRows.h"
#include "app/EventsFixture.h"
#include "support/ui/RowPaints.h"
#include "support/ui/UiFixture.h"

#include "App/AppDelegate.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Program/MainWindowWiring.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/TaskCommands.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
#include "UI/MainWindow/TaskList/TaskListManager.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <functional>
#include <map>

namespace MainWindowTests {
namespace {

// The widget application must exist before the controller's fixture makes a core one.
struct WidgetApplication {
    WidgetApplication() { UiTest::application(); }
};

class SessionRowsTest : private WidgetApplication, public AppTests::EventsFixture {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(downloads());
        makeDelegate();
        controller = std::make_unique<KavoMainWindowController>(mainWindow, mainWindowFacesOf(*app, intake()));
        connectMainWindow(*controller, *app, intake());
        ASSERT_TRUE(startDelegate());
    }

    // How many times the task's row was told its data changed while `route` ran. A finished file's picture, which
    // comes when it comes, is not the route's change.
    int rowRefreshes(uint32_t uid, const std::function<void()>& route)
    {
        const TaskListModel& rows = taskRows(*controller);
        int refreshes = 0;
        const auto count = [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
            if (roles == QList<int>{Qt::DecorationRole})
                return;
            for (int row = from.row(); row <= to.row(); ++row)
                refreshes += rows.uidAt(row) == uid ? 1 : 0;
        };
        const QMetaObject::Connection counting = QObject::connect(&rows, &QAbstractItemModel::dataChanged, count);
        route();
        QObject::disconnect(counting);
        return refreshes;
    }

    // `count` downloads running, listed in the window, shown.
    std::vector<RVUrl::Ptr> showRunningTasks(const std::string& name, int count)
    {
        std::vector<RVUrl::Ptr> tasks;
        for (int i = 0; i < count; ++i)
            tasks.push_back(makeTask(name + std::to_string(i) + ".bin", TaskState::downloading));
        face().visibleTasks().applyFilter();
        controller->window()->resize(900, 600);
        EXPECT_TRUE(UiTest::showActive(controller->window()));
        return tasks;
    }

    void endWindows() override { controller.reset(); }

    // Made before its controller, which ends first.
    KavoMainWindow mainWindow;
    std::unique_ptr<KavoMainWindowController> controller;
};

TEST_F(SessionRowsTest, EachRouteThatChangesATaskRedrawsItsRowOnce)
{
    using Route = std::function<void(const RVUrl::Ptr&)>;
    const struct {
        const char* name;
        int state;
        Route route;
        int stateAfter;
    } cases[] = {
        {"start from the menu", TaskState::suspended,
         [this](const RVUrl::Ptr& task) { TaskCommands::menuStartAction(taskList(), {task->uidValue()}); },
         TaskState::suspended},
        {"stop from the menu", TaskState::downloading,
         [this](const RVUrl::Ptr& task) { TaskCommands::menuStopAction(taskList(), {task->uidValue()}); },
         TaskState::downloading},
        {"the engine reports a stop", TaskState::downloading,
         [this](const RVUrl::Ptr& task) { send(event(EventsHandling::JobStoppedNotification, task->uidValue())); },
         TaskState::suspended},
        {"completion", TaskState::downloading,
         [this](const RVUrl::Ptr& task) {
             writePartial(*task, "all of it");
             send(event(EventsHandling::JobCompletedNotification, task->uidValue()));
         },
         TaskState::finished},
        {"edit", TaskState::suspended,
         [this](const RVUrl::Ptr& task) {
             app->session().editTaskURLComplitedWithDictionary({{"uid", task->uidValue()},
                                                                {"type", 0},
                                                                {"startType", 0},
                                                                {"URL", task->urlValue()},
                                                                {"threadsCount", 3},
                                                                {"fileName", task->targetFileName()}});
         },
         TaskState::suspended},
        {"delete", TaskState::downloading,
         [this](const RVUrl::Ptr& task) { face().deleteTasks({task->uidValue()}, false); }, TaskState::downloading},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file" + std::to_string(++number) + ".bin", c.state);
        task->setIsSuportResumeValue(true); // stops without asking
        task->setIsSuspendedValue(c.state == TaskState::suspended);
        face().visibleTasks().applyFilter();
        ASSERT_GE(taskRows(*controller).rowOfUid(task->uidValue()), 0) << "the task is listed";

        EXPECT_EQ(rowRefreshes(task->uidValue(), [&] { c.route(task); }), 1);
        EXPECT_EQ(task->stateValue(), c.stateAfter);
    }
}

// A download that finishes goes down among the finished ones, and its row, painted while it was finishing, says
// that it is complete wherever it lands.
TEST_F(SessionRowsTest, AFinishedDownloadsRowShowsItCompleteAfterItMoves)
{
    const std::vector<RVUrl::Ptr> tasks = showRunningTasks("moving", 4);
    const TaskListModel& rows = taskRows(*controller);
    const RVUrl::Ptr& first = tasks.front();
    ASSERT_EQ(rows.rowOfUid(first->uidValue()), 0) << "the first added is on top";
    const auto shownState = [&] {
        const RVTaskView* row = controller->taskManager()->getViewByUID(first->uidValue());
        return row ? row->look().stateLine : QString();
    };
    ASSERT_FALSE(shownState().isEmpty()) << "the row was painted";
    const QString running = shownState();

    writePartial(*first, "all of it");
    send(event(EventsHandling::JobCompletedNotification, first->uidValue()));
    ASSERT_EQ(first->stateValue(), TaskState::finished);
    EXPECT_GT(rows.rowOfUid(first->uidValue()), 0) << "the finished download went down";
    EXPECT_NE(shownState(), running);
    EXPECT_EQ(shownState(), QString::fromStdString(first->stateTextValueRepresentation()));
}

// While downloads run, each progress report repaints its own row and no other shown.
TEST_F(SessionRowsTest, AProgressReportRepaintsItsOwnRowAlone)
{
    const std::vector<RVUrl::Ptr> tasks = showRunningTasks("running", 5);
    auto& list = *qobject_cast<QListView*>(controller->taskManager()->view());
    const TaskListModel& rows = taskRows(*controller);
    ASSERT_EQ(rows.rowCount(), 5);
    for (int row = 0; row < rows.rowCount(); ++row)
        ASSERT_TRUE(list.viewport()->rect().intersects(list.visualRect(rows.index(row)))) << "row " << row << " shows";
    // Whatever the showing left to paint is painted first.
    QApplication::processEvents();

    TestSupport::RowPaints paints(list, [&](int row) { return rows.uidAt(row); });
    const RVUrl::Ptr& reported = tasks[2];
    send(event(EventsHandling::UpdateJobProgressNotification, reported->uidValue(), {{"loaded", int64_t(1000)}}));
    EXPECT_TRUE(UiTest::waitUntil([&] { return paints.painted.count(reported->uidValue()) > 0; }));
    // What the change may have left for later (a layout of every row is a timer of no delay) runs and paints.
    for (int pass = 0; pass < 3; ++pass)
        QApplication::processEvents();
    EXPECT_EQ(paints.painted, (std::map<uint32_t, int>{{reported->uidValue(), 1}}));
}

} // namespace
} // namespace MainWindowTests
