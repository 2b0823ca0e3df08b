// The ways out of the program a person uses in the main window: File > Quit and its key take the controller's
// quit, and closing the window where no tray could bring it back minimises i Offscreen: no tray hos

#include "MainWindowFixture.h"

#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <functional>

namespace {

class QuitCommandsTest : public MainWindowTests::MainWindowFixture {
protected:
    // A launch of its own with a new window controller, the main window shown and active.
    void relaunch()
    {
        endDelegate();
        launchWithWindow();
        ASSERT_TRUE(UiTest::showActive(window()));
    }
    QAction* item(const char* outlet) const { return controller->commands()->menus().item(QLatin1String(outlet)); }
};

TEST_F(QuitCommandsTest, FileQuitIsEnabledAndItAndItsKeyQuitByTheControllersPath)
{
    const struct {
        const char* name;
        std::function<void()> quit;
    } cases[] = {
        {"File > Quit",
         [this] {
             QMenu& file = controller->commands()->menus().fileMenu();
             emit file.aboutToShow();
             ASSERT_TRUE(item("miQuit")->isEnabled());
             item("miQuit")->trigger();
             emit file.aboutToHide();
         }},
        {"Ctrl+Q", [this] { QTest::keyClick(window(), Qt::Key_Q, Qt::ControlModifier); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        ASSERT_FALSE(face().isTerminateApp());
        c.quit();
        EXPECT_TRUE(face().isTerminateApp());
        EXPECT_EQ(exitStatus(), 0);
    }
}

TEST_F(QuitCommandsTest, ClosingTheWindowWithoutATrayHostMinimisesIt)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    const struct {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        {"the close button", [this] { window()->titleBarView()->btnClose()->click(); }},
        {"File > Close", [this] { item("miClose")->trigger(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        c.close();
        EXPECT_TRUE(window()->isVisible());
        EXPECT_TRUE(UiTest::waitUntil([&] { return window()->isMinimized(); }));
        EXPECT_FALSE(face().isTerminateApp());
    }
}

} // namespace
