// The program's objects made as the program makes them (its main window and the sides over it before the
// application, the main window's controller over the application and its intake) and ended as it ends them while a
// window shows and a download runs: the windows go first with the dialogs and the preferences, then the intake, then
// the application, and the main window, which what stays behind until the application goes (the desktop sides) sits
// over, after all of them. A quit that comes while the URL list runs its own loop over the main one ends both loops,
// and the program then ends the same way.
#include "ui/MainWindowFixture.h"
#include "ui/TaskListRows.h"

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Main/KavoMain.h"
#include "App/Main/QuitSignals.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Program/MainWindowWiring.h"
#include "Program/ProgramSides.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/KavoPassMngrWindow.h"
#include "UI/Intake/KavoUrlListController.h"
#include "UI/MainWindow/LogWindow/KavoLogWindowController.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/TagPanel/TagPanel.h"
#include "UI/MainWindow/TaskList/RVTaskOutlineView.h"
#include "UI/MainWindow/WindowSwitcher.h"
#include "UI/Preferences/PreferencesWindowSide.h"
#include "support/NginxPeer.h"
#include "support/ui/WhenShown.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QMenuBar>

#include <csignal>
#include <functional>

namespace {

using namespace std::chrono_literals;

class ProgramTeardownTest : public MainWindowTests::MainWindowFixture {
protected:
    ProgramTeardownTest()
    {
        TestSupport::NginxOptions slow;
        slow.limitRate = "32k";
        nginx = std::make_unique<TestSupport::NginxPeer>(slow);
    }

    // On the real engine, with the program's own sides and windows, the main window shown and a download of its
    // own (`name`) running.
    void launchAsTheProgramWithADownload(const std::string& name)
    {
        AppEnvironment world = onTheEngine();
        std::unique_ptr<ProgramDialogs> dialogs = giveProgramSides(world, newMainWindow());
        programDialogs = dialogs.get();
        makeDelegate(std::move(world));
        controller = makeMainWindow(*app, intake(), std::move(dialogs));
        ASSERT_TRUE(startDelegate());
        shortenEngineWaits(std::nullopt);
        ASSERT_TRUE(window());
        ASSERT_TRUE(UiTest::showActive(window()));
        nginx->putRandomFile(name, 1024 * 1024, name.size());
        task = add(nginx->httpUrl("/" + name));
        ASSERT_TRUE(task);
        ASSERT_TRUE(AppTests::runLoopUntil([&] { return task->loadedSizeValue() >= 16 * 1024; }, 30s))
            << allMessages(*task);
        ASSERT_EQ(task->stateValue(), TaskState::downloading);
        face().visibleTasks().applyFilter();
        ASSERT_TRUE(
            UiTest::waitUntil([&] { return MainWindowTests::taskRows(*controller).rowOfUid(task->uidValue()) >= 0; }));
    }

    KavoNewEditTask& newTaskDialog() const { return static_cast<KavoNewEditTask&>(app->newTaskDialog()); }
    IntakeCredentials& credentials() const { return static_cast<IntakeCredentials&>(app->credentials()); }
    PreferencesWindowSide& preferencesWindow() const { return static_cast<PreferencesWindowSide&>(app->preferences()); }
    QAction* item(const char* outlet) const { return controller->commands()->menus().item(QLatin1String(outlet)); }

    // Each window as a person opens it; the window shown.
    QWidget* showNewTaskDialog()
    {
        face().showAddEditFrame(Platform::Value(nginx->httpUrl("/other.bin")));
        return &newTaskDialog();
    }
    QWidget* showPreferences()
    {
        controller->showPrefsWindow();
        return preferencesWindow().openWindow();
    }
    QWidget* showPasswordManager()
    {
        item("mmiPassMngr")->trigger();
        return credentials().passwordManager();
    }
    QWidget* showTaskLog()
    {
        MainWindowTests::selectTaskRows(*controller, {task->uidValue()});
        emit controller->commands()->menus().windowMenu().aboutToShow();
        item("mmiShowLog")->trigger();
        KavoLogWindowController* log = controller->commands()->logWindowController();
        return log ? log->window() : nullptr;
    }
    QWidget* showCompactWindow()
    {
        emit app->compactWindowRequested();
        CompactWindowControl* compact = controller->commands()->switcher().compactWindowController();
        return compact ? compact->window() : nullptr;
    }

    // Ends as the program does once its main loop is over (the windows, the intake, the application, then the main
    // window) and checks that order: the main window goes out of sight with its controller, the dialogs go before
    // the application, and the main window stays until everything made over it is gone.
    void endAndCheckTheOrder()
    {
        const QPointer<KavoMainWindow> shownWindow = window();
        const QPointer<QWidget> newTask = &newTaskDialog();
        bool dialogsEndedBeforeTheApplication = false;
        if (programDialogs)
            QObject::connect(programDialogs, &QObject::destroyed,
                             [&] { dialogsEndedBeforeTheApplication = app && shownWindow; });
        bool windowStayedPastTheApplication = false;
        QObject::connect(app.get(), &QObject::destroyed, [&] { windowStayedPastTheApplication = bool(shownWindow); });

        quit();
        EXPECT_FALSE(app);
        ASSERT_TRUE(shownWindow);
        EXPECT_FALSE(shownWindow->isVisible()) << "the main window went out of sight with its controller";
        // What the controller put into the window answers to it and listens to the application: it went with it.
        const std::pair<const char*, bool> stayed[] = {
            {"the tag panel", !shownWindow->findChildren<TagPanel*>().isEmpty()},
            {"the task list", !shownWindow->findChildren<RVTaskOutlineView*>().isEmpty()},
            {"the menu bar", !shownWindow->findChildren<QMenuBar*>().isEmpty()},
            {"the speed-limit button", shownWindow->findChild<QWidget*>("speedLimitButton") != nullptr},
        };
        for (const auto& [part, inWindow] : stayed)
            EXPECT_FALSE(inWindow) << part << " stayed in the main window after its controller";
        EXPECT_FALSE(newTask);
        EXPECT_TRUE(dialogsEndedBeforeTheApplication) << "the dialogs go before the application";
        EXPECT_TRUE(windowStayedPastTheApplication) << "what the application holds sits over a window that exists";
        mainWindow.reset();
        EXPECT_FALSE(shownWindow);
        AppTests::drainEvents();
        task.reset();
    }

    std::unique_ptr<TestSupport::NginxPeer> nginx;
    RVUrl::Ptr task;
    // Null once they ended.
    QPointer<ProgramDialogs> programDialogs;
};

TEST_F(ProgramTeardownTest, TheWindowsEndFirstWhileAWindowShowsAndADownloadRuns)
{
    const struct {
        const char* name;
        std::function<QWidget*()> show;
    } cases[] = {
        {"the new-download dialog", [this] { return showNewTaskDialog(); }},
        {"the preferences window", [this] { return showPreferences(); }},
        {"the password manager", [this] { return showPasswordManager(); }},
        {"the task's log", [this] { return showTaskLog(); }},
        {"the compact window", [this] { return showCompactWindow(); }},
        {"every window at once",
         [this] {
             showNewTaskDialog();
             showPreferences();
             showTaskLog();
             return showCompactWindow();
         }},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(launchAsTheProgramWithADownload("running" + std::to_string(++number) + ".bin"));
        const QPointer<QWidget> shown = c.show();
        ASSERT_TRUE(shown);
        ASSERT_TRUE(UiTest::waitUntil([&] { return shown->isVisible(); }));

        // As the program ends after a quit signal: the quit, then the windows, the intake and the application.
        endAndCheckTheOrder();
    }
}

TEST_F(ProgramTeardownTest, AQuitWhileTheUrlListRunsItsLoopEndsBothLoopsAndThenTheProgram)
{
    const struct {
        const char* name;
        std::function<void()> quit;
    } cases[] = {
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"Quit from the menu", [this] { item("miQuit")->trigger(); }},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(launchAsTheProgramWithADownload("listed" + std::to_string(++number) + ".bin"));
        // As the program's main: the quit signals, then its main loop, bounded should nothing end it.
        QuitSignals quitSignals([this](int signal) { quitOnSignal(*app, signal); });
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        bound.start(120s);
        QPointer<KavoUrlListController> shownList;
        bool quitWhileShown = false;
        UiTest::WhenShown<KavoUrlListController> quitter([&](KavoUrlListController* list) {
            shownList = list;
            quitWhileShown = list->isVisible() && list->isModal();
            c.quit();
        });
        int added = 0;
        QObject::connect(&intake(), &UrlIntake::taskAdded, [&added] { ++added; });
        // Two links in the address field, as its Return takes them: the URL list opens from the main loop.
        intake().addTaskAction(nginx->httpUrl("/a.bin") + "\n" + nginx->httpUrl("/b.bin"));

        const int status = QCoreApplication::exec();
        EXPECT_EQ(status, 0) << "the quit ended the main loop with the application's status";
        EXPECT_TRUE(quitWhileShown) << "the quit came while the list ran its own loop";
        EXPECT_TRUE(app->isTerminateApp());
        EXPECT_FALSE(shownList) << "the list's loop was left and its window dropped";
        EXPECT_EQ(added, 0) << "a quit is no choice of the list's";
        endAndCheckTheOrder();
    }
}

} // namespace
