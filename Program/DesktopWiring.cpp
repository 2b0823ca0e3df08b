/*
 * Fills the environment's desktop slots with newly made shared objects, three of them built over
 * the main window, which must therefore exist first.
 */
#include "Program/DesktopWiring.h"

#include "App/Seams/AppEnvironment.h"
#include "UI/MainWindow/ClipboardPasteboard.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/ModalWindowLinks.h"
#include "UI/MainWindow/ModifierKeys.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/MainWindow/TaskFolderChooser.h"

#include <utility>

void giveDesktopSides(AppEnvironment& environment, KavoMainWindow& window,
                      std::function<KavoCustomWindow*()> newTaskDialogWindow)
{
    environment.pasteboard = std::make_shared<ClipboardPasteboard>();
    environment.keyboard = std::make_shared<ModifierKeys>();
    environment.alertSheets = std::make_shared<PresenterAlertSheets>(window);
    environment.dialogs.folderChooser = std::make_shared<TaskFolderChooser>(window);
    // The function is handed on without being called, so the dialog's window need not exist yet.
    environment.dialogs.modalWindows = std::make_shared<ModalWindowLinks>(window, std::move(newTaskDialogWindow));
}
