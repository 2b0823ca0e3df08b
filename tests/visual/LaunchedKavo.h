#pragma once
// The whole application launched on a stub engine: the main window's controller and the delegate and intake it serves,
// as the screenshot programs of the main and compact windows show them. Made after the QApplication, in a scratch home;
// links kavomainwindow.

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Main/FaceWiring.h"
#include "App/Main/IntakeWiring.h"
#include "App/Store/TaskStore.h"
#include "Program/WindowCommands.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainWindowController.h"
#include "app/FakeEngine.h"

#include <memory>

namespace Screenshots {

class LaunchedKavo {
public:
    LaunchedKavo()
    {
        connectIntake(_delegate, _intake);
        connectWindowCommands(_delegate, _intake, _controller, &_controller);
    }
    LaunchedKavo(const LaunchedKavo&) = delete;
    LaunchedKavo& operator=(const LaunchedKavo&) = delete;

    // Both launch sequences; false when the application did not start.
    bool launch()
    {
        if (!_storeOpened)
            return false;
        _delegate.launch();
        return true;
    }

    KavoMainWindowController& controller() { return _controller; }
    AppDelegate& delegate() { return _delegate; }
    UrlIntake& intake() { return _intake; }

private:
    static AppEnvironment stubEngine(const std::shared_ptr<EngineOps>& engine)
    {
        AppEnvironment environment;
        environment.engine = engine;
        return environment;
    }

    // In the order the program makes them, so that they end in the reverse one.
    KavoMainWindow _window;
    std::shared_ptr<EngineOps> _engine = std::make_shared<AppTests::FakeEngine>();
    TaskStore _store{*_engine};
    LoggingPrompt _storeAlerts;
    // Before any part, as the program opens it.
    const bool _storeOpened = _store.lockAndOpen(_storeAlerts);
    AppDelegate _delegate{_store, stubEngine(_engine)};
    UrlIntake _intake{intakePartsOf(_store, _delegate)};
    KavoMainWindowController _controller{_window,
                                         {taskListFaceOf(_delegate), tagPanelFaceOf(_delegate),
                                          mainWindowFaceOf(_delegate), companionFaceOf(_delegate), _intake}};
};

} // namespace Screenshots
