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
#include "UI/MainWindow/MainWindowSlot.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/Preferences/PreferencesWindowSide.h"

#include <QtGui/QGuiApplication>

void giveProgramSides(AppEnvironment& environment, const std::shared_ptr<MainWindowSlot>& slot)
{
    const auto mainWindow = [slot]() -> KavoCustomWindow* { return slot->window(); };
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
    environment.dialogs.credentials = std::make_shared<IntakeCredentials>(std::move(credentials));
    newTask.credentials = environment.dialogs.credentials;
    auto newTaskDialog = std::make_shared<KavoNewEditTask>(std::move(newTask));
    environment.dialogs.newTask = newTaskDialog;
    // The URL list, the FTP file list and the adding progress: modal windows over the main window.
    auto lists =
        std::make_shared<IntakeListDialogs>(IntakeListDialogs::Seams{mainWindow, &RVAutoTagHelper::fileKindGroups});
    environment.dialogs.urlList = lists;
    environment.dialogs.ftpList = lists;
    environment.dialogs.addingProgress = lists;
    // The preferences window, made at each opening; it is given the application's services once they exist.
    environment.preferences = std::make_shared<PreferencesWindowSide>();
    giveDesktopSides(environment, slot, [newTaskDialog]() -> KavoCustomWindow* {
        return newTaskDialog->isOpenNewTaskWindow() ? newTaskDialog.get() : nullptr;
    });
    // Without a screen nobody can answer an alert: it then goes to the log and gets its cancelling button.
    if (QGuiApplication::platformName() != "offscreen")
        environment.prompt = std::make_shared<PresenterPrompt>();
}
