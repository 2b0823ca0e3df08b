#pragma once
// What the application asks of the desktop with no particular window in mind: the clipboard, the modifier keys,
// the folder chooser, the new-download dialog's window as the main window's modal child and the alerts that do
// not block. Each is made before the application; the ones that need the main window find it through the main
// window's controller at each call.

class KavoMainWindowController;
struct AppEnvironment;

// The sides keep the controller's address: it must outlive their last call.
void giveDesktopSides(AppEnvironment& environment, const KavoMainWindowController& controller);
