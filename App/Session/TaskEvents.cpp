// The engine's events on the main thread: the dispatch table, and the events of jobs and connections.
#include "App/Session/TaskEvents.h"

#include "App/Completion/CompletionActions.h"
#include "App/Events/EngineEventPump.h"
#include "App/Events/EngineEventValues.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Schedule/Scheduler.h"
#include "App/Session/FolderListings.h"
#include "App/Session/TaskCompletion.h"
#include "App/Session/TaskLogMessages.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Debouncer.h"

#include <algorithm>
#include <exception>
#include <utility>

using namespace std::chrono_literals;
using EventsHandling::EngineEvent;
namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

namespace {

using EventHandler = void (TaskEvents::*)(const EngineEvent&);

// The engine events handled here, and their handlers.
constexpr std::pair<std::string_view, EventHandler> eventTable[] = {
    {EventsHandling::JobAddedNotification, &TaskEvents::jobAddedHandler},
    {EventsHandling::JobDeletedNotification, &TaskEvents::jobDeletedHandler},
    {EventsHandling::JobStoppedNotification, &TaskEvents::jobStoppedHandler},
    {EventsHandling::JobNeedResumeNotification, &TaskEvents::jobNeedResumeHandler},
    {EventsHandling::JobResumedNotification, &TaskEvents::jobResumedHandler},
    {EventsHandling::UpdateJobProgressNotification, &TaskEvents::updateJobProgressHandler},
    {EventsHandling::RemoteValidatorKnownNotification, &TaskEvents::remoteValidatorKnownHandler},
    {EventsHandling::StartParentThreadNotification, &TaskEvents::startParentThreadHandler},
    {EventsHandling::StartChildThreadNotification, &TaskEvents::startChildThreadHandler},
    {EventsHandling::StartResumedThreadNotification, &TaskEvents::startResumedThreadHandler},
    {EventsHandling::ProtocolSizeKnewNotification, &TaskEvents::protocolSizeKnewHandler},
    {EventsHandling::SpawnThreadFailNotification, &TaskEvents::spawnThreadFailHandler},
    {EventsHandling::SvcManagerExceptionNotification, &TaskEvents::svcManagerException},
    {EventsHandling::ThreadSuccessNotification, &TaskEvents::threadSuccessHandler},
    {EventsHandling::ThreadCriticalErrorNotification, &TaskEvents::threadCriticalErrorHandler},
    {EventsHandling::ThreadResumableErrorNotification, &TaskEvents::threadResumableErrorHandler},
    {EventsHandling::JobRunFailedNotification, &TaskEvents::jobRunFailedHandler},
    {EventsHandling::DownloadupStateUpdatedHandler, &TaskEvents::downloadupStateUpdatedHandler},
    {EventsHandling::GetRedirectUrlNotification, &TaskEvents::getRedirectUrlHandler},
    {EventsHandling::StateContentTypeUpdatedNotification, &TaskEvents::updateContentTypeHandler},
    {EventsHandling::ContentDspositionNotification, &TaskEvents::contentDspositionHandler},
    {EventsHandling::OnTerminationCompliteNotification, &TaskEvents::onTerminationComplte},
};

// Stops at zero because the count is unsigned: a worker's end heard after a stop has already set
// the count to 0 would otherwise wrap it to 255.
void decrementThreads(RVUrl& task)
{
    const uint8_t running = task.currentThreadsCountValue();
    task.setCurrentThreadsCountValue(running > 0 ? running - 1 : 0);
}

} // namespace

// Only stores references, so the objects passed in must outlive this one. No event arrives until
// makeEventPump and then installEventPump have been called.
TaskEvents::TaskEvents(TaskSession& session, TaskLogMessages& taskLogMessages, TaskCompletion& taskCompletion,
                       FolderListings& folderListings, KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine,
                       Scheduler& scheduler, CompletionActions& completion, VisibleTasks& visibleTasks, Prompt& prompt,
                       const ViewState& view, CredentialSide& credentials)
    : _session(session),
      _taskLogMessages(taskLogMessages),
      _taskCompletion(taskCompletion),
      _folderListings(folderListings),
      _tasker(tasker),
      _tagger(tagger),
      _engine(engine),
      _scheduler(scheduler),
      _completion(completion),
      _visibleTasks(visibleTasks),
      _prompt(prompt),
      _view(view),
      _credentials(credentials)
{
}

// Defined here, where EngineEventPump and Platform::Debouncer are complete types. The header only
// declares them, and a unique_ptr needs the full type to delete what it holds.
TaskEvents::~TaskEvents() = default;

// Has to run before installEventPump, which takes the sink from the pump made here, and before a
// deletion is handled, since jobDeletedHandler uses the debouncer without checking it. The pump's
// handlers capture this object, so the pump must not outlive it.
void TaskEvents::makeEventPump()
{
    _eventPump = std::make_unique<EngineEventPump>();
    for (const auto& route : eventTable) {
        const EventHandler handler = route.second;
        _eventPump->setHandler(route.first, [this, handler](const EngineEvent& event) { (this->*handler)(event); });
    }
    // The session's other parts handle these.
    _eventPump->setHandler(EventsHandling::JobCompletedNotification, [this](const EngineEvent& event) {
        // The rate and the remembered runs go before the completion is handled, so a job that
        // later runs again under the same uid starts with neither.
        _shownRates.erase(Values::uid(event));
        _taskLogMessages.forgetRuns(Values::uid(event));
        _taskCompletion.jobCompletedHandler(event);
    });
    _eventPump->setHandler(EventsHandling::UpdateFtpFolderListNotification,
                           [this](const EngineEvent& event) { _folderListings.updateFtpFolderListHandler(event); });
    _eventPump->setHandler(EventsHandling::ProtocolLogMsgNotification,
                           [this](const EngineEvent& event) { _taskLogMessages.protocolLogMsgHandler(event); });
    // updateJobProgressHandler only collects uids, and the end of the pass sends them in one
    // signal: progress for 7, 9 and 7 again gives one signal with 7 and 9. The list is emptied
    // before the slots run, so a uid noted during the signal is kept for the next one.
    _eventPump->setPassEnd([this] {
        if (!_progressed.empty())
            Q_EMIT tasksProgressed(std::exchange(_progressed, {}));
    });
    _reloadTagsDebouncer = std::make_unique<Platform::Debouncer>();
}

void TaskEvents::installEventPump()
{
    _engine.SetEventSink(_eventPump->sink());
}

void TaskEvents::removeEventPump()
{
    // The engine lets go of the sink before the pump is destroyed; the other way round it would
    // hold a sink whose pump is gone.
    _engine.SetEventSink({});
    _eventPump.reset();
}

// An exception from the engine is logged and goes no further, so the caller carries on with its
// own bookkeeping whether or not the stop was accepted.
void TaskEvents::stopJobInEngine(uint32_t uid)
{
    try {
        _engine.StopJob(uid);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "StopJob %u: %s", uid, error.what());
    }
}

bool TaskEvents::runsAgain(uint32_t uid)
{
    // The engine's job states: starting, running, completed.
    constexpr uint32_t goingOn[] = {1, 2, 9};
    try {
        // This is the state at the moment of asking, not when the event was made. That is how a
        // stop heard late can be told from one that still holds.
        const uint32_t state = _engine.GetJobState(uid);
        return std::find(std::begin(goingOn), std::end(goingOn), state) != std::end(goingOn);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "GetJobState %u: %s", uid, error.what());
        return false;
    }
}

bool TaskEvents::isJobWaiting(uint32_t uid)
{
    try {
        return _engine.IsJobWaiting(uid);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "IsJobWaiting %u: %s", uid, error.what());
        return false;
    }
}

// Brings a task into line with the job the engine has just taken in. The steps build on each
// other: the engine's state is applied first, the scheduled flag is judged by the result, and a
// job found waiting in the engine's queue has the last word.
void TaskEvents::jobAddedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    _scheduler.checkScheduledTasks();
    const int64_t engineState = Values::numberOr(event, Key::state);
    if (task) {
        // A finished task keeps its state whatever the engine makes of its job, a failed one while its job
        // is held.
        const bool finished = task->stateValue() == TaskState::finished;
        const bool heldFailure = TaskState::isFailed(task->stateValue()) && engineState == TaskState::suspended;
        // Engine states 1 and 2 (starting, running) are shown as queued here; the task becomes
        // downloading only when a thread start event arrives. Other values are taken over as the
        // task's state unchanged.
        if (!finished && !heldFailure)
            _session.setTaskState(*task, engineState == 1 || engineState == 2 ? TaskState::queued : int(engineState),
                                  StateFollowUp::none);
        if (task->stateValue() == TaskState::suspended && task->isScheduledValue())
            task->setIsSuspendedValue(true);
        // The task stays visible under the tag filter in force.
        if (!_tagger.selectedTags().empty()) {
            // Works on a copy and only ever adds to the selection: with tag A selected and a task
            // tagged A and B, the selection becomes A and B. An empty selection is left empty, as
            // adding to it would switch a filter on.
            std::vector<RVTag::Ptr> selected = _tagger.selectedTags();
            for (const RVTag::Ptr& tag : task->tags()) {
                if (std::find(selected.begin(), selected.end(), tag) == selected.end())
                    selected.push_back(tag);
            }
            _tagger.setSelectedTags(std::move(selected));
        }
        // The engine is asked about its queue only when the event did not already say queued. A
        // held failure that passed over the state change above still becomes queued here if its
        // job turns out to be waiting.
        if (!finished && (engineState == TaskState::queued || isJobWaiting(uid))) {
            _session.setTaskState(*task, TaskState::queued, StateFollowUp::none);
            task->setIsSuspendedValue(false);
        }
    }
    Q_EMIT taskChanged(uid);
    _completion.checkAssertion();
    // Jobs added before launchFinished was called do not reach the schedule from here; neither do
    // those added while the scheduler is switched off in the settings.
    if (task && _isFinishedLoad && task->isScheduledValue() &&
        Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), kSchedulerEnabledKey).toBool())
        _scheduler.processScheduledTask(task, _scheduler.getCurrentScheduleState());
    _later([this] { Q_EMIT tasksChanged(); });
    if (_tasker.managedObjectContext())
        _tasker.setAllowCaching(false);
}

// Works from the uid alone and never looks the task up, so it does the same whether or not the
// session still has the task.
void TaskEvents::jobDeletedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    _shownRates.erase(uid);
    _taskLogMessages.forgetRuns(uid);
    // A job that is gone answers no stop.
    _session.removeStopingJob(uid);
    _later([this] { Q_EMIT tasksChanged(); });
    if (_view.isLogWindowShowed() && _view.logWindowUid() == uid)
        Q_EMIT logWindowCloseRequested();
    // The tags table is reloaded through the debouncer, so that a group of deletions close
    // together need not reload it for each one.
    _reloadTagsDebouncer->arm(300ms, [this] { _visibleTasks.reloadTagsTable(); });
}

// A plain stop event always gets its log line. jobRunFailedHandler calls jobStopped itself when it
// has to decide about the line.
void TaskEvents::jobStoppedHandler(const EngineEvent& event)
{
    jobStopped(event, true);
}

void TaskEvents::jobStopped(const EngineEvent& event, bool logged)
{
    const uint32_t uid = Values::uid(event);
    // Must be read before the mark is removed below. Afterwards the answer would be no for every
    // job, and a stop the user asked for could be taken for one the engine made by itself.
    const bool asked = _session.isStopingJob(uid);
    _shownRates.erase(uid);
    _session.removeStopingJob(uid);
    Q_EMIT tasksChanged();
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    // The engine pushed the job back for a job ahead of it, and has started it again, or even finished it, since: it
    // was not stopped, and the engine's later events tell how it goes on.
    if (!asked && runsAgain(uid))
        return;
    if (task->stateValue() == TaskState::downloading && !task->isScheduled().isAbsent()) {
        _session.setTaskState(*task, TaskState::suspended, StateFollowUp::none);
        task->setIsSuspendedValue(true);
    }
    if (task->stateValue() == TaskState::finished)
        return;
    // A download that has all its bytes is not marked stopped: its completion follows.
    const int64_t size = task->fileSizeValue();
    // A size of 0 does not count as complete: 1000 of 1000 bytes returns here, while 0 of 0 goes
    // on and is marked stopped.
    if (size > 0 && task->loadedSizeValue() == size)
        return;
    // Only the log line depends on the flag; the task's state and counters are brought up to date
    // either way.
    if (logged)
        task->addLogItem(_taskLogMessages.logTexts().taskItem(TaskLogTexts::TaskStop));
    task->setCurrentThreadsCountValue(0);
    task->setIsSuspendedValue(true);
    task->setIsStartedStop(false);
    // A job the engine still holds in its queue waits again; an error stays shown.
    int state = task->stateValue() == TaskState::resumableError ? TaskState::resumableError : TaskState::suspended;
    // Checked last, so waiting in the queue wins over both candidates: even a task showing a
    // resumable error becomes queued when its job is to run again.
    if (isJobWaiting(uid))
        state = TaskState::queued;
    _session.setTaskState(*task, state, StateFollowUp::saveAndRefreshRow);
    _completion.checkAssertion();
}

void TaskEvents::jobResumedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    // A task already downloading must not fall back to queued because of this event, and a
    // finished one stays finished.
    if (task->stateValue() != TaskState::downloading && task->stateValue() != TaskState::finished)
        _session.setTaskState(*task, TaskState::queued, StateFollowUp::none);
    task->setIsStartedStop(false);
    Q_EMIT taskChanged(uid);
    _session.SaveTasks();
    _completion.checkAssertion();
}

// Unlike jobResumedHandler, this marks the queued task as suspended and saves nothing. The row's
// signal goes out even when the session has no task for the uid.
void TaskEvents::jobNeedResumeHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    if (const RVUrl::Ptr task = _session.taskWithEventUid(uid)) {
        _session.setTaskState(*task, TaskState::queued, StateFollowUp::none);
        task->setIsSuspendedValue(true);
        task->setIsStartedStop(false);
    }
    Q_EMIT taskChanged(uid);
}

void TaskEvents::startParentThreadHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    // This run got as far as a start, so the failed runs remembered for folding repeated log lines
    // no longer precede the next failure directly.
    _taskLogMessages.forgetRuns(uid);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    // A run of the job begins: its redirects are counted afresh.
    task->setRedirectCount(0);
    _session.setTaskState(*task, TaskState::downloading, StateFollowUp::none);
    // Set rather than added to, which drops whatever an earlier run left. Child threads then count
    // up from here: a parent and three children make 4.
    task->setCurrentThreadsCountValue(1);
    task->addLogItem(_taskLogMessages.logTexts().taskItem(TaskLogTexts::TaskStart));
    task->setIsStartedStop(false);
    Q_EMIT tasksChanged();
    _completion.checkAssertion();
}

void TaskEvents::startChildThreadHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    task->setIsStartedStop(false);
    // Keeps the count current between progress reports; each report replaces it with the number of
    // workers it lists.
    task->setCurrentThreadsCountValue(uint8_t(task->currentThreadsCountValue() + 1));
    _session.setTaskState(*task, TaskState::downloading, StateFollowUp::refreshRow);
}

// Resets the same counters as startParentThreadHandler, but keeps the remembered runs and
// refreshes only the task's row instead of having the task lists rebuilt.
void TaskEvents::startResumedThreadHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    task->setRedirectCount(0);
    task->setCurrentThreadsCountValue(1);
    task->setIsStartedStop(false);
    task->addLogItem(_taskLogMessages.logTexts().taskItem(TaskLogTexts::TaskStart));
    _session.setTaskState(*task, TaskState::downloading, StateFollowUp::refreshRow);
}

// Has its place in the dispatch table but no effect: the task's state and thread count stay as
// they are.
void TaskEvents::spawnThreadFailHandler(const EngineEvent&) {}

void TaskEvents::svcManagerException(const EngineEvent& event)
{
    // The cast matches %lld on platforms where int64_t is long. The temporary string behind c_str
    // lives until the whole call is over.
    KavoLogger::debug("engine exception %lld: %s", static_cast<long long>(Values::numberOr(event, Key::what)),
                      Values::text(event, Key::where).value_or("").c_str());
}

void TaskEvents::onTerminationComplte(const EngineEvent&)
{
    KavoLogger::debug("engine terminated");
}

void TaskEvents::threadSuccessHandler(const EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    decrementThreads(*task);
    // The engine counts connections from zero and the log from one, so order 0 is logged as
    // connection 1.
    task->addLogItem(_taskLogMessages.logTexts().threadCompletedItem(int(Values::numberOr(event, Key::order)) + 1));
    task->setMaxOrderId(task->maxOrderId() + 1);
}

void TaskEvents::threadCriticalErrorHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    // jobStopped takes the stop mark away on this path, and the error neither reaches the log nor
    // raises the task's error count.
    if (_session.isStopingJob(uid)) {
        jobStoppedHandler(event);
        return;
    }
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    task->incErrCount();
    const int status = int(Values::numberOr(event, Key::status));
    const int64_t errcode = Values::numberOr(event, Key::errcode);
    KavoLogger::error("%s", _taskLogMessages.logTexts().criticalErrorMessage(status, errcode).c_str());
    task->addErrorLogItem(_taskLogMessages.logTexts().criticalErrorItem(status, errcode));
    // A critical error leaves the task in the same state as a resumable one. What differs is the
    // log text, and that a parent task is not stopped along with it.
    _session.setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
}

// For jobs without a task in the session. An exception from either call ends here in the log, so
// the event handler that came here returns normally.
void TaskEvents::removeUnfollowedJob(uint32_t uid)
{
    try {
        _engine.StopJob(uid);
        _engine.RemoveJob(uid);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "Removing job %u: %s", uid, error.what());
    }
}

void TaskEvents::stopWithParent(RVUrl& task)
{
    // Both keep their packages, so both can go on later.
    const uint32_t parentUid = uint32_t(task.parentUid().toUInt64());
    // A parent uid of 0 means the task was not made from another, and nothing is stopped. Only the
    // direct parent is looked up, not the parent's own parent.
    const RVUrl::Ptr parent = parentUid > 0 ? _session.taskWithEventUid(parentUid) : nullptr;
    if (!parent)
        return;
    _session.singleTaskStop(parentUid);
    parent->setIsSuspendedValue(true);
    _session.singleTaskStop(task.uidValue());
    // Set after the stop, so the parent ends up showing the error. When the engine's stop event
    // arrives later, jobStopped keeps a resumable error unless the job is waiting in the queue.
    _session.setTaskState(*parent, TaskState::resumableError, StateFollowUp::refreshRow);
}

// getRedirectUrlHandler also calls this, with an event it builds itself that carries only the uid
// and the status. Code added here cannot count on other keys being present.
void TaskEvents::threadResumableErrorHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task) {
        removeUnfollowedJob(uid);
        return;
    }
    decrementThreads(*task);
    const int status = int(Values::numberOr(event, Key::status));
    KavoLogger::error("%s", _taskLogMessages.logTexts().resumableErrorMessage(status).c_str());
    task->addErrorLogItem(_taskLogMessages.logTexts().resumableErrorItem(status));
    task->incErrCount();
    // The error state is set before stopWithParent, so a stop event that follows finds it and
    // keeps it instead of showing the task as merely suspended.
    _session.setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
    stopWithParent(*task);
}

// Clears what the run left on the task, then takes one of three ways: stopped by request or by the
// engine, critical while a stop was asked for, or a real failure. Only the last raises the error
// count and sets the error state.
void TaskEvents::jobRunFailedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const bool critical = Values::numberOr(event, Key::critical) != 0;
    const bool stopped = Values::numberOr(event, Key::stopped) != 0;
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task) {
        // Without a task there is nothing to record. A stop still clears the marks kept under the
        // uid, a critical failure needs nothing more, and after a resumable one the job is
        // removed, since the engine would retry it.
        if (stopped)
            jobStoppedHandler(event);
        else if (!critical)
            removeUnfollowedJob(uid);
        return;
    }
    // What the run's start, progress and worker's end leave: no connection, no speed, the bytes it had.
    _shownRates.erase(uid);
    task->setRedirectCount(0);
    task->setIsStartedStop(false);
    task->setCurrentThreadsCountValue(0);
    task->setMaxOrderId(task->maxOrderId() + 1);
    task->setLoadSpeedValue(0);
    // The default of -1 tells a missing value from a reported 0: when it is missing, the task
    // keeps the bytes it had.
    if (const int64_t loaded = Values::numberOr(event, Key::loaded, -1); loaded >= 0) {
        const int64_t size = task->fileSizeValue();
        // Loaded bytes are capped at a known size: 1200 of 1000 is stored as 1000. With a size of
        // 0 there is no cap, and 1200 is stored.
        task->setLoadedSizeValue(size != 0 && size < loaded ? size : loaded);
    }
    if (const EventsHandling::EngineArray* map = Values::array(event, Key::map))
        keepRanges(*task, *map);
    // Read here because jobStopped removes the mark on the paths below.
    const bool stopAsked = _session.isStopingJob(uid);
    if (stopped) {
        // The engine stops a run by itself when a job ahead of it comes back, and the job waits again (or runs again
        // already): a retried link's stopped run would sit between its failures in the log and start their count
        // afresh.
        const bool logged = stopAsked || !(isJobWaiting(uid) || runsAgain(uid));
        if (logged)
            _taskLogMessages.addFailedRun(*task, event, std::nullopt);
        jobStopped(event, logged);
        return;
    }
    // Same rule as in threadCriticalErrorHandler: a requested stop wins over a critical error. A
    // resumable error is still recorded as a failure below, even when a stop was asked for.
    if (critical && stopAsked) {
        _taskLogMessages.addFailedRun(*task, event, std::nullopt);
        jobStoppedHandler(event);
        return;
    }
    const int status = int(Values::numberOr(event, Key::status));
    const TaskLogTexts& texts = _taskLogMessages.logTexts();
    KavoLogItem errorItem = critical ? texts.criticalErrorItem(status, Values::numberOr(event, Key::errcode))
                                     : texts.resumableErrorItem(status);
    // Has to come before the next statement, which moves the item away; its message could not be
    // relied on afterwards.
    KavoLogger::error("%s", errorItem.message().c_str());
    _taskLogMessages.addFailedRun(*task, event, std::move(errorItem));
    task->incErrCount();
    // Lists follow a task into its failure once, not at each retry.
    if (task->stateValue() != TaskState::resumableError)
        _later([this] { Q_EMIT tasksChanged(); });
    // Set only after the check above has seen the previous state; set earlier, it would make every
    // failure look like a retry and the lists would not be rebuilt.
    _session.setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
    if (!critical)
        stopWithParent(*task);
}
