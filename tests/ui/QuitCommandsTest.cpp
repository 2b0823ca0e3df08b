// The ways out of the program a person uses: File > Quit, its key (from any window of the program) and the tray
// take the controller's quit, whatever alert, sheet or dialog is open (each answered as its cancel button first),
// and closing the window where no tray could bring it back minimises it. Offscreen: no tray host.

#include "MainWindowFixture.h"

#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/MainWindow/DockTile.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/PromptAlerts.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <functional>
#include <optional>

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
    // The answer of a question of the controller's with those buttons, `quit` run while it shows.
    int answeredWhileQuitting(std::function<void()> quit, std::vector<std::string> buttonKeys);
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
        {"Ctrl+Q in another window of the program, as the New Download window",
         [] {
             QWidget other;
             other.setWindowTitle(QStringLiteral("New Download"));
             ASSERT_TRUE(UiTest::showActive(&other));
             QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier);
         }},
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

// The watch of the latest onceModal: an earlier one still counting (its window closed with no pass between) stops
// instead of closing the next case's window.
int& modalWatch()
{
    static int latest = 0;
    return latest;
}

void watchModal(std::function<void()> then, int passesLeft, int watch)
{
    QTimer::singleShot(0, qApp, [then = std::move(then), passesLeft, watch]() mutable {
        if (watch != modalWatch())
            return;
        if (!QApplication::activeModalWidget() && passesLeft > 0)
            return watchModal(std::move(then), passesLeft - 1, watch);
        if (then) {
            if (!QApplication::activeModalWidget()) {
                ADD_FAILURE() << "no modal window showed";
                return;
            }
            then();
            return watchModal(nullptr, 200, watch);
        }
        if (QWidget* stuck = QApplication::activeModalWidget(); stuck && passesLeft == 0)
            if (auto* dialog = qobject_cast<QDialog*>(stuck))
                dialog->done(QDialog::Accepted);
        if (QApplication::activeModalWidget() && passesLeft > 0)
            watchModal(nullptr, passesLeft - 1, watch);
    });
}

// Runs `then` once a modal window shows, from inside the loop that shows it; a modal window still up after many
// more passes is closed, so that a quit that does not come fails the test instead of holding it.
void onceModal(std::function<void()> then)
{
    watchModal(std::move(then), 200, ++modalWatch());
}

int QuitCommandsTest::answeredWhileQuitting(std::function<void()> quit, std::vector<std::string> buttonKeys)
{
    onceModal(std::move(quit));
    const PromptAnswer answer = PresenterPrompt().ask(
        {PromptStyle::Warning, "msgDONTHavePermission", "/srv/readonly", std::move(buttonKeys), std::nullopt});
    // The quit waits for the question's answer to be taken.
    EXPECT_FALSE(face().isTerminateApp());
    return answer.code;
}

TEST_F(QuitCommandsTest, QuitByMenuKeyOrTrayAnswersTheOpenAlertSheetOrDialogAsCancelledThenQuits)
{
    // Real message boxes: the one a person meets.
    AlertPresenter::setShared(nullptr);
    const struct {
        const char* name;
        std::function<void()> quit;
    } routes[] = {
        {"File > Quit", [this] { item("miQuit")->trigger(); }},
        {"Ctrl+Q in the open window",
         [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Q, Qt::ControlModifier); }},
        {"the tray",
         [this] {
             QMenu& tray = controller->commands()->dockTile().menu();
             emit tray.aboutToShow();
             for (QAction* action : tray.actions())
                 if (action->objectName() == QLatin1String("menuQuit"))
                     action->trigger();
         }},
    };
    // Each opens its window, lets `quit` run while it shows, and says whether it was answered as cancelled.
    const struct {
        const char* name;
        std::function<bool(std::function<void()> quit)> open;
    } modals[] = {
        {"the no-permission alert",
         [this](std::function<void()> quit) {
             return answeredWhileQuitting(std::move(quit), {"CancelButton", "RelocateButton"}) ==
                    PromptAnswer::firstButton;
         }},
        {"a yes-or-no question",
         [this](std::function<void()> quit) {
             return answeredWhileQuitting(std::move(quit), {"YesButton", "NoButton"}) == PromptAnswer::secondButton;
         }},
        {"a sheet over the main window",
         [this](std::function<void()> quit) {
             std::optional<AlertAnswer> answer;
             AlertRequest request;
             request.messageText = QStringLiteral("Stop the downloads?");
             request.buttons = {QStringLiteral("Stop"), QStringLiteral("Cancel")};
             AlertPresenter::shared().beginSheet(window(), request, [&](AlertAnswer given) { answer = given; });
             EXPECT_TRUE(QApplication::activeModalWidget());
             quit();
             EXPECT_TRUE(UiTest::waitUntil([&] { return answer.has_value(); }));
             return answer && answer->closedWithoutButton;
         }},
        {"a dialog",
         [this](std::function<void()> quit) {
             QDialog dialog(window());
             onceModal(std::move(quit));
             const int result = dialog.exec();
             EXPECT_FALSE(face().isTerminateApp());
             return result == QDialog::Rejected;
         }},
    };
    for (const auto& modal : modals) {
        for (const auto& route : routes) {
            SCOPED_TRACE(std::string(route.name) + " with " + modal.name + " open");
            relaunch();
            EXPECT_TRUE(modal.open(route.quit)) << "not answered as cancelled";
            EXPECT_TRUE(UiTest::waitUntil([&] { return face().isTerminateApp(); }));
            EXPECT_EQ(exitStatus(), 0);
            EXPECT_FALSE(QApplication::activeModalWidget());
        }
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
