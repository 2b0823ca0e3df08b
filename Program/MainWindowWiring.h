#pragma once
// The main window's controller over the application and its intake, once both exist: what the application, its
// services and its intake tell the windows is connected once (WindowCommands.h).

#include "UI/MainWindow/MainWindowController.h"

#include <memory>

class AppDelegate;
class UrlIntake;
struct ProgramDialogs;

// The main window's faces over the application and its intake, which must outlive them.
KavoMainWindowController::Faces mainWindowFacesOf(AppDelegate& app, UrlIntake& intake);

void connectMainWindow(KavoMainWindowController& controller, AppDelegate& app, UrlIntake& intake);

// The program's windows over the application and its intake, whose outside world giveProgramSides filled with
// `dialogs`: the main window's controller over the dialogs' main window, given the dialogs' and the preferences'
// windows, and connected to what the application, its intake, the preferences and the dialogs tell. The controller
// takes the dialogs: they end with it, after it has taken its panes out of the main window. Every connection ends
// with the controller, which must end before the intake and the application do.
std::unique_ptr<KavoMainWindowController> makeMainWindow(AppDelegate& app, UrlIntake& intake,
                                                         std::unique_ptr<ProgramDialogs> dialogs);
