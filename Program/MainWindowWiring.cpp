#include "Program/MainWindowWiring.h"

#include "Program/WindowCommands.h"
#include "UI/MainWindow/MainWindowController.h"

void connectMainWindow(KavoMainWindowController& controller, AppDelegate& app, UrlIntake& intake)
{
    connectWindowCommands(app, intake, controller, &controller);
}
