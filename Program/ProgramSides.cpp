#include "Program/ProgramSides.h"

#include "App/Seams/AppEnvironment.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Program/DesktopWiring.h"
#include "UI/Intake/Browsers/RVBrowserHelper.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/IntakeListDialogs.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/WebLogin/WebLoginCookies.h"
#include "UI/Intake/WebLoginRunner.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/Preferences/PreferencesWindowSide.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

ProgramDialogs::ProgramDialogs(KavoMainWindow& mainWindow) : mainWindow(mainWindow) {}

ProgramDialogs::~ProgramDialogs() = default;

std::unique_ptr<ProgramDialogs> giveProgramSides(AppEnvironment& environment, KavoMainWindow& window)
{
    auto dialogs = std::make_unique<ProgramDialogs>(window);
    const auto mainWindow = [&window]() -> KavoCustomWindow* { return &window; };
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
    newTask.mainWindow = mainWindow;
    newTask.capture = credentials.capture;
    dialogs->credentials = std::make_shared<IntakeCredentials>(std::move(credentials));
    newTask.credentials = dialogs->credentials;
    dialogs->newTask = std::make_shared<KavoNewEditTask>(std::move(newTask));
    // The URL list, the FTP file list and the adding progress: modal windows over the main window.
    dialogs->lists =
        std::make_shared<IntakeListDialogs>(IntakeListDialogs::Seams{mainWindow, &RVAutoTagHelper::fileKindGroups});
    // The preferences window, made at each opening over the application's services its opener gives it.
    dialogs->preferences = std::make_shared<PreferencesWindowSide>();
    environment.dialogs.credentials = dialogs->credentials.get();
    environment.dialogs.newTask = dialogs->newTask.get();
    environment.dialogs.urlList = dialogs->lists.get();
    environment.dialogs.ftpList = dialogs->lists.get();
    environment.dialogs.addingProgress = dialogs->lists.get();
    environment.preferences = dialogs->preferences.get();
    // The modal links outlive the dialog: once it is gone there is no modal child.
    giveDesktopSides(environment, window,
                     [newTaskDialog = QPointer<KavoNewEditTask>(dialogs->newTask.get())]() -> KavoCustomWindow* {
                         return newTaskDialog && newTaskDialog->isOpenNewTaskWindow() ? newTaskDialog.data() : nullptr;
                     });
    // Without a screen nobody can answer an alert: it then goes to the log and gets its cancelling button.
    if (QGuiApplication::platformName() != "offscreen")
        environment.prompt = std::make_shared<PresenterPrompt>();
    return dialogs;
}
