#pragma once
// The main window's controller on the application, once both exist: what the application, its services and its
// intake tell the windows is connected once (WindowCommands.h).

class AppDelegate;
class KavoMainWindowController;
class UrlIntake;

void connectMainWindow(KavoMainWindowController& controller, AppDelegate& app, UrlIntake& intake);
