#include "Program/KavoProgram.h"

#include "App/AppDelegate.h"
#include "App/AppDelegateFace.h"
#include "App/Intake/UrlIntake.h"
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Statistics/UsageStatistics.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "UI/Controls/CaretBlinkTimeout.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Intake/Browsers/RVBrowserHelper.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/IntakeListDialogs.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/Intake/WebLogin/WebLoginCookies.h"
#include "UI/Intake/WebLoginRunner.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/Preferences/BrowsersSeams.h"
#include "UI/Preferences/PreferencesWindowSide.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

ProgramWindows kavoProgramWindows()
{
    // Made with the environment, after the application; the controller owns it from then on.
    auto controller = std::make_shared<KavoMainWindowController*>(nullptr);
    auto delegate = std::make_shared<AppDelegate*>(nullptr);
    auto intake = std::make_shared<UrlIntake*>(nullptr);
    ProgramWindows windows;
    windows.makeApplication = [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        auto application = std::make_unique<QApplication>(argc, argv);
        CheckBoxEdgeStyle::install(*application);
        CaretBlinkTimeout::install(*application);
        // Closing the window keeps the downloads going; the program quits by its own path, saving its tasks.
        application->setQuitOnLastWindowClosed(false);
        return application;
    };
    windows.fillEnvironment = [controller, delegate, intake](AppEnvironment& environment) {
        auto windowSide = std::make_shared<KavoMainWindowController>();
        *controller = windowSide.get();
        environment.windows = windowSide;
        IntakeCredentials::Seams credentials;
        credentials.keyring = environment.keyring;
        credentials.context = [delegate] { return (*delegate)->managedObjectContext(); };
        credentials.mainWindow = [controller]() -> KavoCustomWindow* { return (*controller)->window(); };
        credentials.closePasswordManagerWindow = [delegate] { (*delegate)->closePasswordManagerWindow(); };
        credentials.sendAddPassEvent = [delegate](int64_t manual, int64_t count, int64_t type) {
            (*delegate)->statistics().quenloSendAddPassEvent(manual, count, type);
        };
        // The web-login window's cookies of this run are the browsers' last source.
        auto webLoginCookies = std::make_shared<WebLoginCookies>();
        RVBrowserHelper::Environment browsers = RVBrowserHelper::Environment::real();
        browsers.sharedStorage = [webLoginCookies](const QUrl& url) { return webLoginCookies->sharedStorage(url); };
        credentials.browsers = std::make_shared<RVBrowserHelper>(std::move(browsers));
        credentials.capture = std::make_shared<WebLoginRunner>(webLoginCookies);
        // The new-download dialog shares the credential side's capture and usage event.
        KavoNewEditTask::Seams newTask;
        newTask.keyring = environment.keyring;
        newTask.mainWindow = credentials.mainWindow;
        newTask.closeNewTaskWindow = [intake] { (*intake)->closeNewTaskWindow(); };
        newTask.capture = credentials.capture;
        newTask.sendAddPassEvent = credentials.sendAddPassEvent;
        environment.dialogs.credentials = std::make_shared<IntakeCredentials>(std::move(credentials));
        newTask.credentials = environment.dialogs.credentials;
        auto newTaskDialog = std::make_shared<KavoNewEditTask>(std::move(newTask));
        windowSide->setNewTaskDialogWindow([dialog = newTaskDialog.get()] { return dialog; });
        environment.dialogs.newTask = newTaskDialog;
        // The URL list, the FTP file list and the adding progress: modal windows over the main window.
        auto lists = std::make_shared<IntakeListDialogs>(IntakeListDialogs::Seams{
            [controller]() -> KavoCustomWindow* { return (*controller)->window(); }, &RVAutoTagHelper::fileKindGroups});
        environment.dialogs.urlList = lists;
        environment.dialogs.ftpList = lists;
        environment.dialogs.addingProgress = lists;
        // The preferences window, made at each opening with the controller's services as they are then.
        auto preferences = std::make_shared<PreferencesWindowSide>([delegate, intake] {
            AppDelegate& app = **delegate;
            PreferencesSeams seams;
            seams.tagger = app.tagger();
            seams.endAction = [&app] { app.preferencesEditingComplite(); };
            seams.quenloSendSettings = [&app](const Platform::Dictionary& changed) {
                app.statistics().quenloSendSettings(changed);
            };
            seams.enableHelper = [&app](bool on) { app.enableHelperStatic(on); };
            seams.quenloSendAddedNewTag = [&app](const std::string& sender) {
                app.statistics().quenloSendAddedNewTag(sender);
            };
            seams.quenloSendEventWithNumberValue = [&app](const std::string& name, int64_t number) {
                app.statistics().quenloSendEventWithNumberValue(name, number);
            };
            seams.isMusicTag = [](const RVTag& tag) { return KavoItunesIntegrationHelper::isMusicTag(tag); };
            seams.addMusicTag = [](const RVTag::Ptr& tag) { KavoItunesIntegrationHelper::addMusicTag(tag); };
            seams.removeMusicTag = [](const RVTag& tag) { KavoItunesIntegrationHelper::removeMusicTag(tag); };
            fillBrowsersSeams(seams, faceOf(app, **intake));
            // The Browsers pane's password manager works on the credential side's logins.
            if (auto* credentials = dynamic_cast<IntakeCredentials*>(&app.credentials())) {
                seams.keychain = &credentials->keychain();
                seams.cooker = credentials->cooker();
                seams.capture = &credentials->capture();
                seams.sendAddPassEvent = credentials->sendAddPassEvent();
            }
            return seams;
        });
        windowSide->setPreferencesWindow([preferences] { preferences->showPrefsWindow(); },
                                         [preferences] { return preferences->openWindow(); });
        environment.preferences = preferences;
        // Without a screen nobody can answer an alert: it then goes to the log and gets its cancelling button.
        if (QGuiApplication::platformName() != "offscreen")
            environment.prompt = std::make_shared<PresenterPrompt>();
    };
    windows.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    windows.attach = [controller, delegate, intake](AppDelegate& app, UrlIntake& urlIntake) {
        *delegate = &app;
        *intake = &urlIntake;
        (*controller)->setDelegate(faceOf(app, urlIntake));
    };
    return windows;
}
