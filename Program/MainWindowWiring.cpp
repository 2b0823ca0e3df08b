/*
 * Builds the main window's controller and wires it to the application. makeMainWindow collects
 * references from the dialogs, gives the controller its faces and its ways to open other windows,
 * then connects it. Ownership of the dialogs moves to the controller last, once everything that
 * reads through the pointer is done.
 */
#include "Program/MainWindowWiring.h"

#include "App/Intake/UrlIntake.h"
#include "App/Main/FaceWiring.h"
#include "Program/DialogWiring.h"
#include "Program/PreferencesWiring.h"
#include "Program/ProgramSides.h"
#include "Program/WindowCommands.h"
#include "UI/Intake/IntakeCredentials.h"
#include "UI/Intake/KavoNewEditTask.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/Preferences/PreferencesWindowSide.h"

void connectMainWindow(KavoMainWindowController& controller, AppDelegate& app, UrlIntake& intake)
{
    connectWindowCommands(app, intake, controller, &controller);
    // This signal is not among those connectWindowCommands relays, so it is connected here, with
    // the controller as receiver.
    QObject::connect(&app.completion(), &CompletionActions::downloadingTasksChecked, &controller,
                     &KavoMainWindowController::compactInitView);
}

KavoMainWindowController::Faces mainWindowFacesOf(AppDelegate& app, UrlIntake& intake)
{
    return {taskListFaceOf(app), tagPanelFaceOf(app), mainWindowFaceOf(app), companionFaceOf(app), intake};
}

std::unique_ptr<KavoMainWindowController> makeMainWindow(AppDelegate& app, UrlIntake& intake,
                                                         std::unique_ptr<ProgramDialogs> dialogs)
{
    // The references name the objects the dialogs hold, not the pointer, so the lambdas below stay
    // valid after release() empties `dialogs`.
    KavoNewEditTask& newTask = *dialogs->newTask;
    IntakeCredentials& credentials = *dialogs->credentials;
    PreferencesWindowSide& preferences = *dialogs->preferences;
    KavoMainWindowController::Seams seams;
    seams.newTaskDialogWindow = [&newTask]() -> KavoCustomWindow* { return &newTask; };
    seams.showPrefsWindow = preferencesOpening(preferences, app);
    seams.openPrefsWindow = [&preferences] { return preferences.openWindow(); };
    auto controller = std::make_unique<KavoMainWindowController>(dialogs->mainWindow, mainWindowFacesOf(app, intake),
                                                                 std::move(seams));
    // The controller is the context of these connections, so it has to exist before any of them is
    // made.
    connectMainWindow(*controller, app, intake);
    attachPreferences(preferences, app, *controller);
    attachDialogs(credentials, newTask, app, intake, *controller);
    // Its children end after it, before the intake and the application.
    dialogs.release()->setParent(controller.get());
    return controller;
}
