/*
 * Creates the scheduler, passing this object as its ScheduledTaskControl. Scheduled tasks are read
 * from the store's tasker, while starting and stopping a task by uid goes through the session.
 */
#include "App/AppDelegate.h"

#include "App/Completion/CompletionActions.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Schedule/Scheduler.h"
#include "App/Session/TaskSession.h"
#include "App/Store/TaskStore.h"
#include "Model/Store/KavoTasker.h"

void AppDelegate::initScheduler()
{
    _scheduler = std::make_unique<Scheduler>(*_engine, static_cast<ScheduledTaskControl&>(*this), *_environment.clock);
    // _completion is the connection's context, so it must exist before this runs. Action 1, for
    // example, sets sleep and clears shutdown and quit before completedAll runs.
    QObject::connect(_scheduler.get(), &Scheduler::stopActionRequested, _completion.get(), [this](int action) {
        completion().setCompletedAllAction(action);
        completion().completedAll();
    });
}

std::vector<RVTask::Ptr> AppDelegate::scheduledTasks()
{
    return _store.tasker().scheduledTasks();
}

void AppDelegate::startTask(uint32_t uid)
{
    _session->singleTaskStart(uid);
}

void AppDelegate::stopTask(uint32_t uid)
{
    _session->singleTaskStop(uid);
}

bool AppDelegate::isQuitting() const
{
    return _isTerminateApp;
}
