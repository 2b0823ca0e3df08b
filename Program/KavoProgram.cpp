#include "Program/KavoProgram.h"

#include "App/AppDelegate.h"
#include "App/AppDelegateFace.h"
#include "App/Completion/CompletionActions.h"
#include "App/Intake/UrlIntake.h"
#include "App/Seams/AppEnvironment.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Program/DesktopWiring.h"
#include "Program/DialogWiring.h"
#include "Program/MainWindowWiring.h"
#include "Program/PreferencesWiring.h"
#include "UI/Controls/CaretBlinkTimeout.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/DesktopOpening.h"
#include "UI/Intake/Browsers/RVBrowserHelper.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/IntakeListDialogs.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/WebLogin/WebLoginCookies.h"
#include "UI/Intake/WebLoginRunner.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/Preferences/PreferencesWindowSide.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

ProgramWindows kavoProgramWindows()
{
    ProgramWindows windows;
    windows.makeApplication = [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        auto application = std::make_unique<QApplication>(argc, argv);
        CheckBoxEdgeStyle::install(*application);
        CaretBlinkTimeout::install(*application);
        DesktopOpening::install(*application);
        // Closing the window keeps the downloads going; the program quits by its own path, saving its tasks.
        application->setQuitOnLastWindowClosed(false);
        return application;
    };
    windows.fillEnvironment = [](AppEnvironment& environment) {
        // The main window's controller; the application owns it from then on. The dialogs below end before it
        // (the environment holds them after it), so they may keep its address.
        auto windowSide = std::make_shared<KavoMainWindowController>();
        KavoMainWindowController* const controller = windowSide.get();
        environment.windows = windowSide;
        giveDesktopSides(environment, *controller);
        const auto mainWindow = [controller]() -> KavoCustomWindow* { return controller->window(); };
        IntakeCredentials::Seams credentials;
        credentials.keyring = environment.keyring;
        credentials.mainWindow = mainWindow;
        // The web-login window's cookies of this run are the browsers' last source.
        auto webLoginCookies = std::make_shared<WebLoginCookies>();
        RVBrowserHelper::Environment browsers = RVBrowserHelper::Environment::real();
        browsers.sharedStorage = [webLoginCookies](const QUrl& url) { return webLoginCookies->sharedStorage(url); };
        credentials.browsers = std::make_shared<RVBrowserHelper>(std::move(browsers));
        credentials.capture = std::make_shared<WebLoginRunner>(webLoginCookies);
        // The new-download dialog shares the credential side's capture.
        KavoNewEditTask::Seams newTask;
        newTask.keyring = environment.keyring;
        newTask.mainWindow = credentials.mainWindow;
        newTask.capture = credentials.capture;
        environment.dialogs.credentials = std::make_shared<IntakeCredentials>(std::move(credentials));
        newTask.credentials = environment.dialogs.credentials;
        auto newTaskDialog = std::make_shared<KavoNewEditTask>(std::move(newTask));
        windowSide->setNewTaskDialogWindow([dialog = newTaskDialog.get()] { return dialog; });
        environment.dialogs.newTask = newTaskDialog;
        // The URL list, the FTP file list and the adding progress: modal windows over the main window.
        auto lists =
            std::make_shared<IntakeListDialogs>(IntakeListDialogs::Seams{mainWindow, &RVAutoTagHelper::fileKindGroups});
        environment.dialogs.urlList = lists;
        environment.dialogs.ftpList = lists;
        environment.dialogs.addingProgress = lists;
        // The preferences window, made at each opening; it is given the controller's services once they exist.
        auto preferences = std::make_shared<PreferencesWindowSide>();
        windowSide->setPreferencesWindow([preferences] { preferences->showPrefsWindow(); },
                                         [preferences] { return preferences->openWindow(); });
        environment.preferences = preferences;
        // Without a screen nobody can answer an alert: it then goes to the log and gets its cancelling button.
        if (QGuiApplication::platformName() != "offscreen")
            environment.prompt = std::make_shared<PresenterPrompt>();
    };
    windows.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    windows.attach = [](AppDelegate& app, UrlIntake& urlIntake) {
        // The sides made with the environment above.
        auto& controller = *qobject_cast<KavoMainWindowController*>(app.windows());
        controller.setDelegate(faceOf(app, urlIntake));
        connectMainWindow(controller, app, urlIntake);
        QObject::connect(&app.completion(), &CompletionActions::downloadingTasksChecked, &controller,
                         &KavoMainWindowController::compactInitView);
        attachPreferences(static_cast<PreferencesWindowSide&>(app.preferences()), app, urlIntake);
        attachDialogs(static_cast<IntakeCredentials&>(app.credentials()),
                      static_cast<KavoNewEditTask&>(app.newTaskDialog()), app, urlIntake);
    };
    return windows;
}
