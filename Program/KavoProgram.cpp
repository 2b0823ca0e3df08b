#include "Program/KavoProgram.h"

#include "Program/MainWindowWiring.h"
#include "Program/ProgramSides.h"
#include "UI/Controls/CaretBlinkTimeout.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/DesktopOpening.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/MainWindowSlot.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

ProgramWindows kavoProgramWindows()
{
    ProgramWindows windows;
    windows.makeApplication = [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        auto application = std::make_unique<QApplication>(argc, argv);
        CheckBoxEdgeStyle::install(*application);
        CaretBlinkTimeout::install(*application);
        DesktopOpening::install(*application);
        // Closing the window keeps the downloads going; the program quits by its own path, saving its tasks.
        application->setQuitOnLastWindowClosed(false);
        return application;
    };
    // The sides made before the application find the main window here once it is built.
    const auto slot = std::make_shared<MainWindowSlot>();
    // The dialogs, made before the application, go to the windows made after it and end with them.
    const auto dialogs = std::make_shared<std::unique_ptr<ProgramDialogs>>();
    windows.fillEnvironment = [slot, dialogs](AppEnvironment& environment) {
        *dialogs = giveProgramSides(environment, slot);
    };
    windows.makeWindows = [slot, dialogs](AppDelegate& app, UrlIntake& intake) -> std::unique_ptr<QObject> {
        return makeMainWindow(app, intake, slot, std::move(*dialogs));
    };
    windows.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    return windows;
}
