// What the application tells its windows, as the program connects the main window's controller: each signal of
// the application, its services and its intake reaches the operation it asks for, at once.
#include "MainWindowFixture.h"
#include "TaskListRows.h"

#include "App/AppDelegate.h"
#include "App/Completion/CompletionActions.h"
#include "App/Intake/UrlIntake.h"
#include "App/Schedule/Scheduler.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/TaskList/VisibleTasks.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtGui/QAction>
#include <QtWidgets/QToolButton>

#include <functional>

namespace MainWindowTests {
namespace {

using MainWindowWiringTest = MainWindowFixture;

TEST_F(MainWindowWiringTest, EachCommandOfTheApplicationReachesTheMainWindowBeforeTheSignalReturns)
{
    launchWithWindow();
    const std::optional<uint32_t> first = addTask({{"url", "http://127.0.0.1/a.zip"}});
    const std::optional<uint32_t> second = addTask({{"url", "http://127.0.0.1/b.zip"}});
    ASSERT_TRUE(first && second);
    face().visibleTasks().applyFilter();
    ASSERT_EQ(taskRows(*controller).rowCount(), 2);
    const auto hideWindow = [this] { window()->hide(); };
    const auto windowShown = [this] { return window()->isVisible(); };
    RVSearchField* search = window()->searchText();
    QAction* seeding = window()->filterItem(KavoMainWindow::seedingFilter);
    const auto* speedButton = window()->findChild<QToolButton*>("speedLimitButton");
    ASSERT_TRUE(speedButton);

    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> command;
        std::function<bool()> done;
    } cases[] = {
        {"the application brings itself forward", hideWindow, [&] { emit app->mainWindowRequested(); }, windowShown},
        {"the schedule runs", hideWindow, [&] { emit app->scheduler().mainWindowRequested(); }, windowShown},
        {"a notice is clicked", hideWindow, [&] { emit app->completion().mainWindowRequested(); }, windowShown},
        {"the intake shows a dialog", hideWindow, [&] { emit intake().mainWindowRequested(); }, windowShown},
        {"the search field hides", [&] { controller->showSearchField(); },
         [&] { emit app->searchFieldHideRequested(); }, [&] { return search->isHidden(); }},
        {"deleting clears the selection", [&] { selectTaskRows(*controller, {*first}); },
         [&] { emit app->session().deselectAllRequested(); }, [&] { return controller->selectedTasksUids().empty(); }},
        {"the filter menu switches the filter", [] {}, [&] { emit app->visibleTasks().stateFilterRequested(2); },
         [&] { return controller->currentFilterMode() == 2; }},
        {"a new task shows under all tasks", [] {}, [&] { emit intake().stateFilterRequested(0); },
         [&] { return controller->currentFilterMode() == 0; }},
        {"the seeding filter stays hidden", [&] { seeding->setVisible(true); },
         [&] { emit app->visibleTasks().seedingFilterHideRequested(); }, [&] { return !seeding->isVisible(); }},
        {"the speed controls show the stored limit",
         [&] {
             defaults().setObject(int64_t(1), "SpeedLimitType");
             defaults().setObject(int64_t(250), "BandLimitationValue");
         },
         [&] { emit app->speed().speedControlStateLoaded(); },
         [&] { return speedButton->text().contains(QStringLiteral("250")); }},
        {"the added task is selected when the list shows", [&] { selectTaskRows(*controller, {}); },
         [&] {
             emit intake().taskAdded(*second);
             face().visibleTasks().refreshCollectionView();
         },
         [&] { return controller->selectedTasksUids() == std::vector<uint32_t>{*second}; }},
        {"the log window closes",
         [&] {
             selectTaskRows(*controller, {*first});
             MainMenus& menus = controller->commands()->menus();
             emit menus.windowMenu().aboutToShow();
             menus.item(QStringLiteral("mmiShowLog"))->trigger();
         },
         [&] { emit app->session().logWindowCloseRequested(); },
         [&] { return !face().viewState().isLogWindowShowed(); }},
        {"the compact window stands for the application", [] {}, [&] { emit app->compactWindowRequested(); },
         [&] { return controller->isCompactView(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        ASSERT_FALSE(c.done()) << "the case starts from the other state";
        c.command();
        EXPECT_TRUE(c.done());
    }
}

} // namespace
} // namespace MainWindowTests
