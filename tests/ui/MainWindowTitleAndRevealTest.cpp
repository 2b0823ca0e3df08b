// The main window's fixed title, the Help menu without Send Feedback (no reporter here), and a task's file shown
// in the file manager from its row and from the reveal notification, on a file manager the test plays on the
// program's session bus.
#include "FakeFileManager.h"
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
#include "support/BusConnections.h"
#include "support/DefaultBuses.h"

#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

#include <filesystem>
#include <fstream>

namespace MainWindowTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using MainWindowTitleTest = MainWindowFixture;

TEST_F(MainWindowTitleTest, TheMainWindowHasItsFixedTitle)
{
    launchWithWindow();
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Kavo TEVU"));
}

TEST_F(MainWindowTitleTest, TheHelpMenuShowsNoSendFeedback)
{
    launchWithWindow();
    MainMenus& menus = controller->commands()->menus();
    QMenu* help = &menus.helpMenu();
    emit help->aboutToShow();
    EXPECT_FALSE(menus.item(QStringLiteral("miFeedback"))->isVisible());
    EXPECT_FALSE(menus.item(QStringLiteral("miFeedback"))->isEnabled());
    for (const char* shown : {"miHelp", "mmiHomePage", "miAbout"})
        EXPECT_TRUE(menus.item(QLatin1String(shown))->isVisible()) << shown;
    emit help->aboutToHide();
    EXPECT_FALSE(menus.item(QStringLiteral("miFeedback"))->isVisible());
}

class RevealTest : public MainWindowFixture {
protected:
    RevealTest()
    {
        manager.moveToThread(&managerThread);
        managerThread.start();
    }
    ~RevealTest() override
    {
        server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        managerThread.quit();
        managerThread.wait();
    }

    static QString uri(const fs::path& path)
    {
        return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString(QUrl::FullyEncoded);
    }

    // The file manager is on the program's session bus, which the fixture made.
    TestSupport::BusConnections connections;
    QThread managerThread;
    FakeFileManager manager;
    QDBusConnection server =
        connections.open(TestSupport::DefaultBuses::shared().sessionAddress(), QStringLiteral("file-manager"));
};

TEST_F(RevealTest, TheRowsIconAndTheRevealNotificationShowTheTasksFile)
{
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));

    const std::optional<uint32_t> doneUid = addTask({{"url", "http://127.0.0.1/reveal/done.zip"}});
    const std::optional<uint32_t> partUid = addTask({{"url", "http://127.0.0.1/reveal/part.zip"}});
    ASSERT_TRUE(doneUid && partUid);
    const RVUrl::Ptr done = taskWithUid(*doneUid);
    const RVUrl::Ptr part = taskWithUid(*partUid);
    done->setStateValue(TaskState::finished);
    const fs::path file = *done->targetFilePath();
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "done";
    ASSERT_TRUE(fs::exists(part->wrapperPath()));
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 2; }));

    // The finished row's icon, clicked.
    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    int doneRow = -1;
    for (int row = 0; row < taskRows(*controller).rowCount(); ++row)
        if (taskRows(*controller).uidAt(row) == *doneUid)
            doneRow = row;
    const QRect rowRect = list->visualRect(list->model()->index(doneRow, 0));
    list->viewport()->repaint();
    ASSERT_TRUE(UiTest::waitUntil([&] {
        const RVTaskView* view = controller->taskManager()->getViewByUID(*doneUid);
        return view && view->look().iconVisible;
    }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      rowRect.topLeft() + RVTaskView::iconRect().center());
    EXPECT_TRUE(AppTests::runLoopUntil([&] { return manager.shown().size() == 1; }, 5s));

    // The row's request alone, for the unfinished task: its partial-download package.
    controller->taskManager()->hooks().rows.revealFile(*partUid);
    EXPECT_TRUE(AppTests::runLoopUntil([&] { return manager.shown().size() == 2; }, 5s));
    EXPECT_EQ(manager.shown(), (QStringList{uri(file), uri(part->wrapperPath())}));
    EXPECT_TRUE(prompt->asked.empty());
}

} // namespace
} // namespace MainWindowTests
