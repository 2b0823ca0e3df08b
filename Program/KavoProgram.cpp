#include "Program/KavoProgram.h"

#include "App/AppDelegateFace.h"
#include "App/Seams/AppEnvironment.h"
#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/PromptAlerts.h"

#include <QtWidgets/QApplication>

ProgramWindows kavoProgramWindows()
{
    // Made with the environment, after the application; the controller owns it from then on.
    auto controller = std::make_shared<KavoMainWindowController*>(nullptr);
    ProgramWindows windows;
    windows.makeApplication = [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        auto application = std::make_unique<QApplication>(argc, argv);
        // Closing the window keeps the downloads going; the program quits by its own path, saving its tasks.
        application->setQuitOnLastWindowClosed(false);
        return application;
    };
    windows.fillEnvironment = [controller](AppEnvironment& environment) {
        auto windowSide = std::make_shared<KavoMainWindowController>();
        *controller = windowSide.get();
        environment.windows = windowSide;
        // Without a screen nobody can answer an alert: it then goes to the log and gets its cancelling button.
        if (QGuiApplication::platformName() != "offscreen")
            environment.prompt = std::make_shared<PresenterPrompt>();
    };
    windows.attach = [controller](AppDelegate& delegate) { (*controller)->setDelegate(faceOf(delegate)); };
    return windows;
}
