// The controller's side of the completion actions: the service it owns, and the application's own quit that
// the quit action, the agent and the windows ask for.
#include "App/AppDelegate.h"

#include "App/Completion/CompletionActions.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Store/TaskStore.h"

#include <QtCore/QCoreApplication>

void AppDelegate::initCompletionActions()
{
    CompletionActions::World world;
    world.engine = _engine.get();
    world.view = &_viewState;
    world.desktop = _environment.desktop.get();
    world.ticks = _environment.ticks.get();
    world.alertSheets = _environment.alertSheets.get();
    _completion = std::make_unique<CompletionActions>(_store.tasker(), std::move(world));
    QObject::connect(_completion.get(), &CompletionActions::terminateRequested, _completion.get(),
                     [this] { terminate(); });
}

void AppDelegate::terminate()
{
    if (requestQuit(true))
        QCoreApplication::exit(exitStatus());
}
