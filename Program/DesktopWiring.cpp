#include "Program/DesktopWiring.h"

#include "App/Seams/AppEnvironment.h"
#include "UI/MainWindow/ClipboardPasteboard.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/ModalWindowLinks.h"
#include "UI/MainWindow/ModifierKeys.h"
#include "UI/MainWindow/PromptAlerts.h"
#include "UI/MainWindow/TaskFolderChooser.h"

#include <memory>

void giveDesktopSides(AppEnvironment& environment, const KavoMainWindowController& controller)
{
    const KavoMainWindowController* const main = &controller;
    const auto mainWindow = [main]() -> KavoCustomWindow* { return main->window(); };
    environment.pasteboard = std::make_shared<ClipboardPasteboard>();
    environment.keyboard = std::make_shared<ModifierKeys>();
    environment.alertSheets = std::make_shared<PresenterAlertSheets>(mainWindow);
    environment.dialogs.folderChooser = std::make_shared<TaskFolderChooser>(mainWindow);
    environment.dialogs.modalWindows =
        std::make_shared<ModalWindowLinks>(mainWindow, [main] { return main->newTaskDialogWindow(); });
}
