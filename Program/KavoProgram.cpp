#include "Program/KavoProgram.h"

#include "Program/MainWindowWiring.h"
#include "Program/ProgramSides.h"
#include "UI/Controls/CaretBlinkTimeout.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/DesktopOpening.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"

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
    windows.makeSides = [](AppEnvironment& environment) {
        // The main window first, with nothing in it: the sides sit over it, and its controller builds it later.
        auto mainWindow = std::make_unique<KavoMainWindow>();
        std::unique_ptr<QObject> dialogs = giveProgramSides(environment, *mainWindow);
        return ProgramSides{std::move(mainWindow), std::move(dialogs)};
    };
    windows.makeWindows = [](AppDelegate& app, UrlIntake& intake,
                             std::unique_ptr<QObject> dialogs) -> std::unique_ptr<QObject> {
        // What makeSides made.
        return makeMainWindow(app, intake,
                              std::unique_ptr<ProgramDialogs>(static_cast<ProgramDialogs*>(dialogs.release())));
    };
    windows.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
    return windows;
}
