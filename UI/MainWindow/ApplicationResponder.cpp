#include "UI/MainWindow/ApplicationResponder.h"

#include "App/Log/KavoLogger.h"
#include "App/Seams/ControllerFace.h"

ApplicationResponder::ApplicationResponder(ControllerFace& app) : _app(app)
{
    ActionRouter::setApplicationHandler(this);
}

ApplicationResponder::~ApplicationResponder()
{
    ActionRouter::setApplicationHandler(nullptr);
}

bool ApplicationResponder::respondsToAction(StandardAction action) const
{
    return action == StandardAction::terminate;
}

void ApplicationResponder::performAction(StandardAction action, QObject*)
{
    if (action != StandardAction::terminate)
        return;
    KavoLogger::info("quit requested by the user");
    _app.terminate();
}
