#pragma once
// What the application asks of the desktop with no particular window in mind: the clipboard, the modifier keys,
// the folder chooser, the new-download dialog's window as the main window's modal child and the alerts that do
// not block. Each is made before the application; the ones that need the main window find it in the slot at each
// call, and the dialog's window through `newTaskDialogWindow` (null while the dialog is closed).

#include <functional>
#include <memory>

class KavoCustomWindow;
class MainWindowSlot;
struct AppEnvironment;

void giveDesktopSides(AppEnvironment& environment, const std::shared_ptr<const MainWindowSlot>& slot,
                      std::function<KavoCustomWindow*()> newTaskDialogWindow);
