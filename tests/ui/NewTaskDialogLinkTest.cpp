// The new-download dialog over the real main window's controller: while it is open it is the main window's modal
// child (clicks on the main window and showing the main window bring it forward, the compact window's round trip
// links it again), its close drops the link and shows the main window; Edit from the File menu, from the task
// menu and a double click on a row open the selected task in it.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/Seams/NewTaskDialogSide.h"
#include "App/TaskList/VisibleTasks.h"
#include "UI/Controls/KavoCustomWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/WindowSwitcher.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>

namespace MainWindowTests {
namespace {

// Opens its window as the dialog does and records what it is filled with.
class RecordingNewTaskDialog : public NewTaskDialogSide {
public:
    bool isOpenNewTaskWindow() const override { return open; }
    void initParameters() override { edit = false; }
    void setIsEdit(bool value) override { edit = value; }
    bool isEdit() const override { return edit; }
    void editTask(const RVTask::Ptr& task) override
    {
        edited.push_back(task->uidValue());
        edit = true;
    }
    void showNewTaskWindow(const std::string& titleKey) override
    {
        titles.push_back(titleKey);
        open = true;
        window.makeKeyAndOrderFront();
    }

    KavoCustomWindow window;
    bool open = false;
    bool edit = false;
    std::vector<uint32_t> edited;
    std::vector<std::string> titles;
};

class NewTaskDialogLinkTest : public MainWindowFixture {
protected:
    NewTaskDialogLinkTest()
    {
        dialogs.newTask = dialog.get();
        windowSeams.newTaskDialogWindow = [this] { return &dialog->window; };
        dialog->window.setGeometry(200, 200, 300, 200);
    }
    ~NewTaskDialogLinkTest() override { quit(); }

    void launchShown()
    {
        launchWithWindow();
        ASSERT_TRUE(UiTest::showActive(window()));
    }
    // As the dialog's own close does it: the controller is told while the window still shows.
    void closeDialog()
    {
        dialog->open = false;
        closeNewTaskWindow();
        dialog->window.hide();
    }
    bool dialogIsKey() const { return QApplication::activeWindow() == &dialog->window; }

    std::shared_ptr<RecordingNewTaskDialog> dialog = std::make_shared<RecordingNewTaskDialog>();
};

TEST_F(NewTaskDialogLinkTest, TheOpenDialogIsTheMainWindowsModalChildUntilItCloses)
{
    launchShown();
    face().showAddEditFrame(Platform::Value("http://127.0.0.1/a.zip"));
    ASSERT_EQ(dialog->titles, std::vector<std::string>{"lblNewTaskCaption"});
    EXPECT_EQ(window()->modalWnd(), &dialog->window);
    EXPECT_EQ(dialog->window.mainWnd(), window());
    EXPECT_FALSE(window()->canBecomeKeyWindow());
    ASSERT_TRUE(UiTest::waitUntil([&] { return dialogIsKey(); }));

    // Another window comes forward; a click on the main window, or showing it, brings the dialog back instead.
    QWidget other;
    other.setGeometry(600, 100, 200, 100);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"click on the main window",
         [&] {
             QTest::mouseClick(window(), Qt::LeftButton, {}, {40, 60});
         }},
        {"showMainWindow", [&] { controller->showMainWindow(); }},
    };
    for (const auto& [name, bringBack] : ways) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(UiTest::showActive(&other));
        bringBack();
        EXPECT_TRUE(UiTest::waitUntil([&] { return dialogIsKey(); }));
        EXPECT_FALSE(window()->isActiveWindow());
    }
    other.hide();

    // To the compact window and back: unlinked while the main window is away, linked again on its return.
    WindowSwitcher& switcher = controller->commands()->switcher();
    switcher.switchWindow();
    ASSERT_TRUE(switcher.isCompactView());
    EXPECT_EQ(window()->modalWnd(), nullptr);
    switcher.switchToFullWindowView();
    EXPECT_EQ(window()->modalWnd(), &dialog->window);
    EXPECT_EQ(dialog->window.mainWnd(), window());

    // Closed with the main window hidden: the link goes and the main window shows and takes the keys.
    window()->hide();
    closeDialog();
    EXPECT_EQ(window()->modalWnd(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(window()->canBecomeKeyWindow());
    EXPECT_TRUE(UiTest::waitUntil([&] { return window()->isActiveWindow(); }));
}

TEST_F(NewTaskDialogLinkTest, EditFromEitherMenuOrADoubleClickOpensTheSelectedTaskInTheDialog)
{
    launchShown();
    for (const char* name : {"a.zip", "b.zip"})
        ASSERT_TRUE(addTask({{"url", std::string("http://127.0.0.1/") + name}}));
    face().visibleTasks().applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return taskRows(*controller).rowCount() == 2; }));
    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    MainMenus& menus = controller->commands()->menus();

    // Each opens the task of the second row; the menus as the user opens them, so their items are validated.
    const auto fromMenu = [&](QMenu& menu, const char* outlet) {
        emit menu.aboutToShow();
        QAction* item = menus.item(QLatin1String(outlet));
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        emit menu.aboutToHide();
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"File > Edit", [&] { fromMenu(menus.fileMenu(), "mmiEdit"); }},
        {"the task menu's Edit", [&] { fromMenu(*menus.menuForTaskList(), "miEdit"); }},
        {"double click",
         [&] {
             const QRect row = list->visualRect(list->model()->index(1, 0));
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
         }},
    };
    for (const auto& [name, open] : ways) {
        SCOPED_TRACE(name);
        dialog->edited.clear();
        dialog->titles.clear();
        list->clearSelection();
        list->selectionModel()->setCurrentIndex(list->model()->index(1, 0), QItemSelectionModel::Select);
        AppTests::drainEvents();
        const uint32_t selected = taskAtRow(*controller, 1)->uidValue();
        ASSERT_EQ(controller->selectedTasksUids(), std::vector<uint32_t>{selected});
        open();
        ASSERT_TRUE(UiTest::waitUntil([&] { return !dialog->edited.empty(); }));
        AppTests::drainEvents();
        EXPECT_EQ(dialog->edited, std::vector<uint32_t>{selected});
        EXPECT_EQ(dialog->titles, std::vector<std::string>{"editTaskTitle"});
        EXPECT_EQ(window()->modalWnd(), &dialog->window);
        closeDialog();
    }
}

} // namespace
} // namespace MainWindowTests
