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
    windows.makeSides = [](AppEnvironment& environment) -> std::unique_ptr<QObject> {
        // The sides made before the application find the main window in the slot once it is built.
        return giveProgramSides(environment, std::make_shared<MainWindowSlot>());
    };
    windows.makeWindows = [](AppDelegate& app, UrlIntake& intake,
                             std::unique_ptr<QObject> sides) -> std::unique_ptr<QObject> {
        // What makeSides made.
        return makeMainWindow(app, intake,
                              std::unique_ptr<ProgramDialogs>(static_cast<ProgramDialogs*>(sides.release())));
    };
    windows.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    return windows;
}
