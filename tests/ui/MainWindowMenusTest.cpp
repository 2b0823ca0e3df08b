// The menus over the real controller: they read the task list's selection, their shortcuts reach the task
// commands, and a sort choice orders the controller's list.

#include "MainWindowFixture.h"

#include "App/VisibleTaskList.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowPanes.h"

#include <QtGui/QAction>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

using MainWindowMenusTest = MainWindowTests::MainWindowFixture;

TEST_F(MainWindowMenusTest, TheMenusReadTheListsSelectionAndTheCopyKeyCopiesItsAddresses)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    ASSERT_TRUE(app->addTaskNOWindows({{"url", "http://127.0.0.1/a.zip"}}));
    ASSERT_TRUE(app->addTaskNOWindows({{"url", "http://127.0.0.1/b.zip"}}));
    app->applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return app->visibleTaskList().rowCount() == 2; }))
        << app->visibleTaskList().rowCount();
    MainMenus& menus = controller->commands()->menus();
    EXPECT_EQ(window()->findChild<QMenuBar*>(), &menus.menuBar());

    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    list->setFocus();
    list->selectAll();
    AppTests::drainEvents();
    ASSERT_EQ(controller->selectedTasksUids().size(), 2u);

    emit menus.fileMenu().aboutToShow();
    EXPECT_EQ(menus.item(QStringLiteral("mmiDelete"))->text(), Localized::text("menuTaskDeleteSelected"));
    emit menus.fileMenu().aboutToHide();
    emit menus.taskContextMenu().aboutToShow();
    EXPECT_EQ(menus.menuForTaskList(), &menus.taskContextMenu());

    QGuiApplication::clipboard()->clear();
    QTest::keySequence(list, QKeySequence::Copy);
    AppTests::drainEvents();
    QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("http://127.0.0.1/a.zip"), QStringLiteral("http://127.0.0.1/b.zip")}));
}

// A shortcut fires whatever its menu showed when it last opened, so each command checks for itself.
TEST_F(MainWindowMenusTest, CommandsDoNothingOverAModalWindowOrWithTheMainWindowHidden)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    ASSERT_TRUE(app->addTaskNOWindows({{"url", "http://127.0.0.1/a.zip"}}));
    app->applyFilter();
    ASSERT_TRUE(UiTest::waitUntil([&] { return app->visibleTaskList().rowCount() == 1; }));
    auto* list = qobject_cast<QListView*>(controller->taskManager()->view());
    ASSERT_TRUE(list);
    list->selectAll();
    AppTests::drainEvents();
    ASSERT_EQ(controller->selectedTasksUids().size(), 1u);

    struct Case {
        const char* name;
        bool modal;
        bool hidden;
        bool copied;
    };
    const Case cases[] = {
        {"shown, no modal window", false, false, true},
        {"modal window", true, false, false},
        {"main window hidden", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QDialog dialog;
        if (c.modal) {
            dialog.setModal(true);
            dialog.show();
            ASSERT_TRUE(UiTest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        }
        window()->setVisible(!c.hidden);
        controller->commands()->perform(QStringLiteral("mmiFileCopy"));
        EXPECT_EQ(QGuiApplication::clipboard()->text() != QLatin1String("before"), c.copied);
    }
}

TEST_F(MainWindowMenusTest, ASortChoiceOrdersTheControllersList)
{
    launchWithWindow();
    MainMenus& menus = controller->commands()->menus();
    EXPECT_EQ(app->sortString(), MainMenus::prioritySort);
    menus.item(QStringLiteral("mmiSort4"))->trigger();
    menus.item(QStringLiteral("mmiSortDesc"))->trigger();
    EXPECT_EQ(app->sortString(), MainMenus::sizeSort);
    EXPECT_FALSE(app->sortAsk());
}

TEST_F(MainWindowMenusTest, ItemsOfWindowsNotMadeYetStayDisabledWhenTheirMenusOpen)
{
    launchWithWindow();
    MainMenus& menus = controller->commands()->menus();
    for (QMenu* menu : {&menus.editMenu(), &menus.windowMenu(), &menus.helpMenu()})
        emit menu->aboutToShow();
    for (const char* outlet : {"mmiPassMngr", "miPrefs", "mmiSpeedActivity", "mmiShowLog"}) {
        SCOPED_TRACE(outlet);
        EXPECT_FALSE(menus.item(QLatin1String(outlet))->isEnabled());
    }
}

TEST_F(MainWindowMenusTest, ThePreviewStaysShutWithNothingToShow)
{
    launchWithWindow();
    controller->commands()->quickLookAction();
    EXPECT_EQ(controller->commands()->previewPanel(), nullptr);
}

} // namespace
