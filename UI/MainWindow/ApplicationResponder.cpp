/*
 * Registers itself with the router as the application's handler and turns the terminate action
 * into a request to _pastModals, whose callback calls the controller's terminate.
 */
#include "UI/MainWindow/ApplicationResponder.h"

#include "App/Log/KavoLogger.h"
#include "App/Seams/MainWindowFace.h"

ApplicationResponder::ApplicationResponder(MainWindowFace& app) : _app(app), _pastModals([this] { _app.terminate(); })
{
    ActionRouter::setApplicationHandler(this);
}

ApplicationResponder::~ApplicationResponder()
{
    // Leaves the router no pointer to this object once it is gone.
    ActionRouter::setApplicationHandler(nullptr);
}

bool ApplicationResponder::respondsToAction(StandardAction action) const
{
    return action == StandardAction::terminate;
}

void ApplicationResponder::performAction(StandardAction action, QObject*)
{
    if (action == StandardAction::terminate)
        quit("by the user");
}

void ApplicationResponder::quit(const char* route)
{
    KavoLogger::info("quit requested %s", route);
    _pastModals.request();
}
