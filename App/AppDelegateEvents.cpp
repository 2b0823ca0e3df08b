// The engine's events on the main thread: the dispatch table, and the events of jobs and connections.
#include "App/AppDelegate.h"

#include "App/Events/EngineEventPump.h"
#include "App/Events/EngineEventValues.h"
#include "App/Events/TaskIndex.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/WindowSide.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Debouncer.h"
#include "Platform/NotificationCenter.h"

#include <QtCore/QObject>

#include <algorithm>
#include <exception>

using namespace std::chrono_literals;
using EventsHandling::EngineEvent;
namespace Key = EventsHandling::Key;
namespace Values = EngineEventValues;

namespace {

using Handler = void (AppDelegate::*)(const EngineEvent&);

// Every engine event the controller follows, and its handler.
constexpr std::pair<std::string_view, Handler> eventTable[] = {
    {EventsHandling::JobAddedNotification, &AppDelegate::jobAddedHandler},
    {EventsHandling::JobDeletedNotification, &AppDelegate::jobDeletedHandler},
    {EventsHandling::JobStoppedNotification, &AppDelegate::jobStoppedHandler},
    {EventsHandling::JobNeedResumeNotification, &AppDelegate::jobNeedResumeHandler},
    {EventsHandling::JobResumedNotification, &AppDelegate::jobResumedHandler},
    {EventsHandling::JobCompletedNotification, &AppDelegate::jobCompletedHandler},
    {EventsHandling::UpdateJobProgressNotification, &AppDelegate::updateJobProgressHandler},
    {EventsHandling::RemoteValidatorKnownNotification, &AppDelegate::remoteValidatorKnownHandler},
    {EventsHandling::StartParentThreadNotification, &AppDelegate::startParentThreadHandler},
    {EventsHandling::StartChildThreadNotification, &AppDelegate::startChildThreadHandler},
    {EventsHandling::StartResumedThreadNotification, &AppDelegate::startResumedThreadHandler},
    {EventsHandling::ProtocolSizeKnewNotification, &AppDelegate::protocolSizeKnewHandler},
    {EventsHandling::ProtocolLogMsgNotification, &AppDelegate::protocolLogMsgHandler},
    {EventsHandling::SpawnThreadFailNotification, &AppDelegate::spawnThreadFailHandler},
    {EventsHandling::SvcManagerExceptionNotification, &AppDelegate::svcManagerException},
    {EventsHandling::ThreadSuccessNotification, &AppDelegate::threadSuccessHandler},
    {EventsHandling::ThreadCriticalErrorNotification, &AppDelegate::threadCriticalErrorHandler},
    {EventsHandling::ThreadResumableErrorNotification, &AppDelegate::threadResumableErrorHandler},
    {EventsHandling::DownloadupStateUpdatedHandler, &AppDelegate::downloadupStateUpdatedHandler},
    {EventsHandling::UpdateFtpFolderListNotification, &AppDelegate::updateFtpFolderListHandler},
    {EventsHandling::GetRedirectUrlNotification, &AppDelegate::getRedirectUrlHandler},
    {EventsHandling::StateContentTypeUpdatedNotification, &AppDelegate::updateContentTypeHandler},
    {EventsHandling::ContentDspositionNotification, &AppDelegate::contentDspositionHandler},
    {EventsHandling::OnTerminationCompliteNotification, &AppDelegate::onTerminationComplte},
};

// The count is an unsigned byte: without the test a late event would take 0 to 255. So 3 becomes
// 2, and 0 stays 0.
void decrementThreads(RVUrl& task)
{
    const uint8_t running = task.currentThreadsCountValue();
    task.setCurrentThreadsCountValue(running > 0 ? running - 1 : 0);
}

} // namespace

// Makes the event pump, the debouncers and the context for deferred work, then lets each section
// add its own observers. It must run before installEventPump, later and the event handlers, since
// they use these objects without a null check. No engine event arrives through the pump yet: the
// engine gets its sink in installEventPump.
void AppDelegate::addObservers()
{
    _eventPump = std::make_unique<EngineEventPump>();
    for (const auto& route : eventTable) {
        const Handler handler = route.second;
        _eventPump->setHandler(route.first, [this, handler](const EngineEvent& event) { (this->*handler)(event); });
    }
    _applyFilterDebouncer = std::make_unique<Platform::Debouncer>();
    _reloadTagsDebouncer = std::make_unique<Platform::Debouncer>();
    _completeFilterDebouncer = std::make_unique<Platform::Debouncer>();
    // Work queued by later belongs to this object, so Qt discards what is still pending when it is
    // destroyed.
    _laterContext = std::make_unique<QObject>();
    addIntakeObservers();
    addTaskControlObservers();
    addEditObservers();
    addArrivalObservers();
    addCompanionObservers();
    addSpeedObservers();
    addTagObservers();
}

// Kept apart from addObservers, so the whole handler table is in place before the first event can
// come in.
void AppDelegate::installEventPump()
{
    engine().SetEventSink(_eventPump->sink());
}

// The engine loses its sink before the pump is destroyed; the other way round it could still post
// into a pump that is gone. installEventPump needs a new addObservers after this.
void AppDelegate::removeObservers()
{
    engine().SetEventSink({});
    _eventPump.reset();
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
    removeCompanionObservers();
}

void AppDelegate::SaveTasks()
{
    if (_tasker)
        _tasker->save();
}

// Turns an event's uid into its task record. The index is built on the first lookup over the
// current task manager, so it must not outlive that manager. The result is null without a manager
// or when the uid has no task, and handlers must expect that, because the engine can report jobs
// that have no record.
RVUrl::Ptr AppDelegate::taskWithEventUid(uint32_t uid)
{
    if (!_tasker)
        return nullptr;
    if (!_taskIndex)
        _taskIndex = std::make_unique<TaskIndex>(*_tasker);
    return _taskIndex->find(uid);
}

// The queued connection makes the work wait for a later pass of the event loop even when called on
// the same thread, so a handler finishes its own changes first.
void AppDelegate::later(std::function<void()> work)
{
    QMetaObject::invokeMethod(_laterContext.get(), std::move(work), Qt::QueuedConnection);
}

// The filter is read when the delay has passed, not when it is armed, so a filter chosen in
// between is the one applied.
void AppDelegate::debouncedApplyFilter(std::chrono::milliseconds delay)
{
    _applyFilterDebouncer->arm(delay, [this] { applyFilter(_currentFilter); });
}

// The engine may throw for a job it cannot stop; that is logged at debug level and swallowed, so
// callers carry on with the task record.
void AppDelegate::stopJobInEngine(uint32_t uid)
{
    try {
        engine().StopJob(uid);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "StopJob %u: %s", uid, error.what());
    }
}

// An exception counts as not waiting, so the jobAdded and jobStopped handlers do not mark such a
// task as queued.
bool AppDelegate::isJobWaiting(uint32_t uid)
{
    try {
        return engine().IsJobWaiting(uid);
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "IsJobWaiting %u: %s", uid, error.what());
        return false;
    }
}

// Brings the record in line with a job the engine has just taken, then refreshes the windows and,
// for scheduled tasks, the schedule. The schedule check, the window refresh and the filter run
// even when the uid has no record.
void AppDelegate::jobAddedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = taskWithEventUid(uid);
    scheduler().checkScheduledTasks();
    const int64_t engineState = Values::numberOr(event, Key::state);
    if (task) {
        // A finished task keeps its state whatever the engine makes of its job, a failed one while its job
        // is held.
        const bool finished = task->stateValue() == TaskState::finished;
        // A failed task is usually held by the engine as suspended; copying that state would hide
        // the failure from the user.
        const bool heldFailure = TaskState::isFailed(task->stateValue()) && engineState == TaskState::suspended;
        if (!finished && !heldFailure)
            task->setStateValue(engineState == 1 || engineState == 2 ? TaskState::queued : int(engineState));
        // Must follow the state change above, since it tests the new state.
        if (task->stateValue() == TaskState::suspended && task->isScheduledValue())
            task->setIsSuspendedValue(true);
        // The task stays visible under the tag filter in force.
        if (_tagger && !_tagger->selectedTags().empty()) {
            // Works on a copy and adds only tags not yet selected: with A selected and a task
            // tagged A and B, the selection becomes A and B. An empty selection is left empty and
            // not narrowed to this task's tags.
            std::vector<RVTag::Ptr> selected = _tagger->selectedTags();
            for (const RVTag::Ptr& tag : task->tags()) {
                if (std::find(selected.begin(), selected.end(), tag) == selected.end())
                    selected.push_back(tag);
            }
            _tagger->setSelectedTags(std::move(selected));
        }
        // Has the last word over the state set above. A scheduled task reported as suspended but
        // still waiting in the engine was flagged suspended a moment ago; here it becomes queued
        // and the flag is cleared. This also covers a held failure whose job is waiting.
        if (!finished && (engineState == TaskState::queued || isJobWaiting(uid))) {
            task->setStateValue(TaskState::queued);
            task->setIsSuspendedValue(false);
        }
    }
    windows().updateTaskWithUid(uid, false);
    checkAssertion();
    // Skipped until loading has finished, so jobs added during launch are not put through the
    // schedule one by one.
    if (task && _isFinishedLoad && task->isScheduledValue() &&
        Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), kSchedulerEnabledKey).toBool())
        scheduler().processScheduledTask(task, scheduler().getCurrentScheduleState());
    later([this] { windows().compactInitView(); });
    if (_tasker)
        _tasker->setAllowCaching(false);
    debouncedApplyFilter(500ms);
}

// Works by uid alone and never looks up the record, which may already be gone. The log window is
// closed only if it shows this very job.
void AppDelegate::jobDeletedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    // A job that is gone answers no stop.
    std::erase(_stopingJobsArray, uid);
    later([this] { windows().compactInitView(); });
    if (windows().isLogWindowShowed() && windows().logWindowUid() == uid)
        windows().closeLogWindow();
    _reloadTagsDebouncer->arm(300ms, [this] { windows().reloadTagsTable(); });
}

// Settles a task after its job has stopped. The uid leaves the stopping list first, before any
// early return, so that a later critical error of the same job is treated as a real error again.
// threadCriticalErrorHandler also comes here when an error arrives during a stop.
void AppDelegate::jobStoppedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    std::erase(_stopingJobsArray, uid);
    windows().compactInitView();
    const RVUrl::Ptr task = taskWithEventUid(uid);
    if (!task)
        return;
    // Tests whether the scheduled attribute is present, not whether it is true. It runs before the
    // early returns below, so it applies to a fully loaded task too.
    if (task->stateValue() == TaskState::downloading && !task->isScheduled().isAbsent()) {
        task->setStateValue(TaskState::suspended);
        task->setIsSuspendedValue(true);
    }
    if (task->stateValue() == TaskState::finished)
        return;
    // A download that has all its bytes is not marked stopped: its completion follows.
    const int64_t size = task->fileSizeValue();
    // A size of 0 does not count as complete, or a job stopped before its size was known would
    // match on 0 and 0 and never be marked stopped. With 1000 of 1000 bytes loaded the handler
    // ends here.
    if (size > 0 && task->loadedSizeValue() == size)
        return;
    task->addLogItem(_logTexts->taskItem(TaskLogTexts::TaskStop));
    task->setCurrentThreadsCountValue(0);
    task->setIsSuspendedValue(true);
    // A resumable error is kept, so the task still shows that it failed and did not merely stop.
    if (task->stateValue() != TaskState::resumableError)
        task->setStateValue(TaskState::suspended);
    task->setIsStartedStop(false);
    // A job still waiting in the engine overrides the state chosen above and shows as queued. The
    // suspended flag stays set, whereas jobAddedHandler clears it in the same case.
    if (isJobWaiting(uid)) {
        task->setStateValue(TaskState::queued);
        task->setIsSuspendedValue(true);
    }
    // Saved only after the last state change, so the store never gets the intermediate suspended
    // state of a waiting job from here.
    SaveTasks();
    windows().updateTaskWithUid(uid, false);
    if (_currentFilter > 0)
        debouncedApplyFilter(1s);
    checkAssertion();
}

// The task shows as queued until a thread starts. Downloading is kept, so a resume event that
// comes after the thread's start does not set the task back, and a finished task stays finished.
void AppDelegate::jobResumedHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = taskWithEventUid(uid);
    if (!task)
        return;
    if (task->stateValue() != TaskState::downloading && task->stateValue() != TaskState::finished)
        task->setStateValue(TaskState::queued);
    task->setIsStartedStop(false);
    windows().updateTaskWithUid(uid, false);
    SaveTasks();
    debouncedApplyFilter(1s);
    checkAssertion();
}

// Unlike jobResumedHandler it sets the suspended flag and replaces the state unconditionally, even
// a finished one. It does not save.
void AppDelegate::jobNeedResumeHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    if (const RVUrl::Ptr task = taskWithEventUid(uid)) {
        task->setStateValue(TaskState::queued);
        task->setIsSuspendedValue(true);
        task->setIsStartedStop(false);
    }
    windows().updateTaskWithUid(uid, false);
}

// The first thread of a run sets the count to 1 instead of adding to it, which discards whatever
// an earlier run left over. Child threads then add one each: a parent and three children give 4.
void AppDelegate::startParentThreadHandler(const EngineEvent& event)
{
    const RVUrl::Ptr task = taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    // A run of the job begins: its redirects are counted afresh.
    task->setRedirectCount(0);
    task->setStateValue(TaskState::downloading);
    task->setCurrentThreadsCountValue(1);
    task->addLogItem(_logTexts->taskItem(TaskLogTexts::TaskStart));
    task->setIsStartedStop(false);
    windows().compactInitView();
    checkAssertion();
}

// Counts one more thread of a run already begun, so neither the redirect count nor the task log is
// touched. Successes and resumable errors take the count down again through decrementThreads.
void AppDelegate::startChildThreadHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = taskWithEventUid(uid);
    if (!task)
        return;
    task->setStateValue(TaskState::downloading);
    task->setIsStartedStop(false);
    task->setCurrentThreadsCountValue(uint8_t(task->currentThreadsCountValue() + 1));
    windows().updateTaskWithUid(uid, false);
}

// Resets the count and the redirects like a fresh start, since the threads of the run before are
// gone.
void AppDelegate::startResumedThreadHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = taskWithEventUid(uid);
    if (!task)
        return;
    task->setRedirectCount(0);
    task->setStateValue(TaskState::downloading);
    task->setCurrentThreadsCountValue(1);
    task->setIsStartedStop(false);
    task->addLogItem(_logTexts->taskItem(TaskLogTexts::TaskStart));
    windows().updateTaskWithUid(uid, false);
}

// Deliberately does nothing: the event stays in the table, and the task keeps its state and thread
// count.
void AppDelegate::spawnThreadFailHandler(const EngineEvent&) {}

// The casts match the format: %lld needs a long long, and a missing place is logged as empty text.
void AppDelegate::svcManagerException(const EngineEvent& event)
{
    KavoLogger::debug("engine exception %lld: %s", static_cast<long long>(Values::numberOr(event, Key::what)),
                      Values::text(event, Key::where).value_or("").c_str());
}

void AppDelegate::onTerminationComplte(const EngineEvent&)
{
    KavoLogger::debug("engine terminated");
}

// Thread numbers in events start at 0 and in the task log at 1, so order 0 is logged as thread 1.
// The task's state is untouched: one finished thread does not mean a finished download.
void AppDelegate::threadSuccessHandler(const EngineEvent& event)
{
    const RVUrl::Ptr task = taskWithEventUid(Values::uid(event));
    if (!task)
        return;
    decrementThreads(*task);
    task->addLogItem(_logTexts->threadCompletedItem(int(Values::numberOr(event, Key::order)) + 1));
    task->setMaxOrderId(task->maxOrderId() + 1);
}

// An error from a job that is being stopped is taken as the effect of the stop: it goes to
// jobStoppedHandler, and no error is counted or logged. Any other error puts the task in the
// resumable error state, the same one threadResumableErrorHandler uses. The thread count is not
// changed here.
void AppDelegate::threadCriticalErrorHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    if (std::find(_stopingJobsArray.begin(), _stopingJobsArray.end(), uid) != _stopingJobsArray.end()) {
        jobStoppedHandler(event);
        return;
    }
    const RVUrl::Ptr task = taskWithEventUid(uid);
    if (!task)
        return;
    task->incErrCount();
    const int status = int(Values::numberOr(event, Key::status));
    const int64_t errcode = Values::numberOr(event, Key::errcode);
    KavoLogger::error("%s", _logTexts->criticalErrorMessage(status, errcode).c_str());
    task->addErrorLogItem(_logTexts->criticalErrorItem(status, errcode));
    task->setStateValue(TaskState::resumableError);
    windows().updateTaskWithUid(uid, false);
}

void AppDelegate::threadResumableErrorHandler(const EngineEvent& event)
{
    const uint32_t uid = Values::uid(event);
    const RVUrl::Ptr task = taskWithEventUid(uid);
    if (!task) {
        // A job nobody follows any more leaves the engine.
        try {
            engine().StopJob(uid);
            engine().RemoveJob(uid);
        } catch (const std::exception& error) {
            qCDebug(kavoApp, "Removing job %u: %s", uid, error.what());
        }
        return;
    }
    decrementThreads(*task);
    const int status = int(Values::numberOr(event, Key::status));
    KavoLogger::error("%s", _logTexts->resumableErrorMessage(status).c_str());
    task->addErrorLogItem(_logTexts->resumableErrorItem(status));
    task->incErrCount();
    task->setStateValue(TaskState::resumableError);
    windows().updateTaskWithUid(uid, false);

    // A task made from another stops with it; both keep their packages, so both can go on later.
    const uint32_t parentUid = uint32_t(task->parentUid().toUInt64());
    // A parent uid of 0 means the task was not made from another, so the lookup is skipped.
    const RVUrl::Ptr parent = parentUid > 0 ? taskWithEventUid(parentUid) : nullptr;
    if (!parent)
        return;
    singleTaskStop(parentUid);
    parent->setIsSuspendedValue(true);
    singleTaskStop(uid);
    // Set after both stops, so the failure is the last state this handler leaves on the parent and
    // its row is redrawn with it.
    parent->setStateValue(TaskState::resumableError);
    windows().updateTaskWithUid(parentUid, false);
}
