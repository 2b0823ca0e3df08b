#pragma once
// What the application asks of the desktop with no particular window in mind: the clipboard, the modifier keys,
// the folder chooser, the new-download dialog's window as the main window's modal child and the alerts that do
// not block. Each is made before the application, over the main window, which outlives them; the dialog's window
// they find through `newTaskDialogWindow` (null while the dialog is closed).

#include <functional>

class KavoCustomWindow;
class KavoMainWindow;
struct AppEnvironment;

void giveDesktopSides(AppEnvironment& environment, KavoMainWindow& mainWindow,
                      std::function<KavoCustomWindow*()> newTaskDialogWindow);
