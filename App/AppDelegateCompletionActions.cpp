// The controller's side of the completion actions: the service it owns, and the application's own quit that
// the quit action, the agent and the windows ask for.
#include "App/AppDelegate.h"

#include "App/Completion/CompletionActions.h"
#include "App/Launch/DeferredJobs.h"
#include "Model/Store/KavoTasker.h"

#include <QtCore/QCoreApplication>

void AppDelegate::initCompletionActions()
{
    CompletionActions::World world;
    world.engine = _engine.get();
    world.windows = _environment.windows.get();
    world.desktop = _environment.desktop.get();
    world.ticks = _environment.ticks.get();
    world.tasks = [this] { return _tasker ? _tasker->allTask() : std::vector<RVTask::Ptr>(); };
    world.terminate = [this] { terminate(); };
    _completion = std::make_unique<CompletionActions>(std::move(world));
}

void AppDelegate::terminate()
{
    if (requestQuit(true))
        QCoreApplication::exit(exitStatus());
}
