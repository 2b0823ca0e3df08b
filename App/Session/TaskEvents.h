#pragma once
// The engine's events on the main thread: the dispatch table that sends each to its handler, and the handlers of
// jobs, connections and the running transfer (progress, size, redirects, the server's names). The task log,
// completion and folder listings have parts of their own, the table sends their events there. Part of the session,
// which owns it; a task's state changes through the session's door. Main thread only.

#include "App/Events/Later.h"
#include "App/Seams/EngineOps.h"
#include "App/Speed/ShownRate.h"
#include "Model/Records/RVUrl.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <unordered_map>

class CompletionActions;
class CredentialSide;
class DeferredJobs;
class EngineEventPump;
class FolderListings;
class KavoTagger;
class KavoTasker;
class Prompt;
class Scheduler;
class TaskCompletion;
class TaskLogMessages;
class TaskSession;
class VisibleTasks;
class ViewState;

namespace Platform {
class Debouncer;
}

class TaskEvents : public QObject {
    Q_OBJECT
public:
    TaskEvents(TaskSession& session, TaskLogMessages& taskLogMessages, TaskCompletion& taskCompletion,
               FolderListings& folderListings, KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine,
               Scheduler& scheduler, CompletionActions& completion, VisibleTasks& visibleTasks, Prompt& prompt,
               const ViewState& view, CredentialSide& credentials);
    ~TaskEvents() override;

    // The engine's event pump with the dispatch table, and the handlers' debouncers; removeEventPump points the
    // engine's events nowhere and takes the pump away.
    void makeEventPump();
    // Launch has ended: a scheduled task's changes reach the schedule from now on.
    void launchFinished() { _isFinishedLoad = true; }
    void removeEventPump();
    // Points the engine's events at the event pump.
    void installEventPump();

    // Handlers of the engine's events, each given the whole event.
    void jobAddedHandler(const EventsHandling::EngineEvent& event);
    void jobDeletedHandler(const EventsHandling::EngineEvent& event);
    void jobStoppedHandler(const EventsHandling::EngineEvent& event);
    void jobNeedResumeHandler(const EventsHandling::EngineEvent& event);
    void jobResumedHandler(const EventsHandling::EngineEvent& event);
    void startParentThreadHandler(const EventsHandling::EngineEvent& event);
    void startChildThreadHandler(const EventsHandling::EngineEvent& event);
    void startResumedThreadHandler(const EventsHandling::EngineEvent& event);
    void spawnThreadFailHandler(const EventsHandling::EngineEvent& event);
    void svcManagerException(const EventsHandling::EngineEvent& event);
    void threadSuccessHandler(const EventsHandling::EngineEvent& event);
    // A job the user asked to stop ends as stopped, not as failed.
    void threadCriticalErrorHandler(const EventsHandling::EngineEvent& event);
    // Records the error the engine retries after; a job without a task leaves the engine.
    void threadResumableErrorHandler(const EventsHandling::EngineEvent& event);
    // A run that failed before it got anywhere, in one event: what its start, lines, end and error would do, the
    // run's lines folded into the previous run's when they repeat them. A run stopped before it got anywhere comes
    // the same way; when the engine stopped it by itself and holds the job waiting, it leaves no lines.
    void jobRunFailedHandler(const EventsHandling::EngineEvent& event);
    void onTerminationComplte(const EventsHandling::EngineEvent& event);
    // No store save here: progress comes every second for every running job.
    void updateJobProgressHandler(const EventsHandling::EngineEvent& event);
    // A size the volume has no room for stops the job; the user is asked once until tasks are started again.
    void protocolSizeKnewHandler(const EventsHandling::EngineEvent& event);
    void downloadupStateUpdatedHandler(const EventsHandling::EngineEvent& event);
    // Answered at once with the browsers' cookies for the new address; the fifth redirect in a row stops the task.
    void getRedirectUrlHandler(const EventsHandling::EngineEvent& event);
    void updateContentTypeHandler(const EventsHandling::EngineEvent& event);
    void contentDspositionHandler(const EventsHandling::EngineEvent& event);
    // Keeps the version the bytes come from in the package's description, for the resume.
    void remoteValidatorKnownHandler(const EventsHandling::EngineEvent& event);

signals:
    // The task's row is to show it anew.
    void taskChanged(uint32_t uid);
    // Tasks came, went, started or stopped: lists of tasks are to be built anew.
    void tasksChanged();
    // The progress of one pass of the engine's events: these tasks' rows are to show it.
    void tasksProgressed(const std::vector<uint32_t>& uids);
    // The log window is to close: the task it shows is gone.
    void logWindowCloseRequested();

private:
    void stopJobInEngine(uint32_t uid);
    // A job nobody follows any more leaves the engine.
    void removeUnfollowedJob(uint32_t uid);
    // A task made from another stops with it after a resumable error.
    void stopWithParent(RVUrl& task);
    // The ranges still missing, as a progress report or a failed run gives them; written when they changed.
    static void keepRanges(RVUrl& task, const EventsHandling::EngineArray& map);
    // The job stopped; logged: the stop has its line in the task's log.
    void jobStopped(const EventsHandling::EngineEvent& event, bool logged);
    // Whether the engine holds the job in its queue; false when it cannot tell.
    bool isJobWaiting(uint32_t uid);
    // Whether the engine is starting or running the job, or has finished it; false when it cannot tell. A stop the
    // engine made by itself, to let a job ahead of it run, may be heard after the job ran again.
    bool runsAgain(uint32_t uid);
    // Saves when the task's volume has room for the rest of the file; else stops the job and asks the user once.
    void checkRoomForSize(const RVUrl::Ptr& task, int64_t size);

    TaskSession& _session;
    TaskLogMessages& _taskLogMessages;
    TaskCompletion& _taskCompletion;
    FolderListings& _folderListings;
    KavoTasker& _tasker;
    KavoTagger& _tagger;
    DeferredJobs& _engine;
    Scheduler& _scheduler;
    CompletionActions& _completion;
    VisibleTasks& _visibleTasks;
    Prompt& _prompt;
    const ViewState& _view;
    CredentialSide& _credentials;
    // Launch has ended (launchFinished).
    bool _isFinishedLoad = false;
    std::unique_ptr<EngineEventPump> _eventPump;
    std::unique_ptr<Platform::Debouncer> _reloadTagsDebouncer;
    Later _later;
    // The rate each running job shows; a run that stops or leaves the engine starts afresh.
    std::unordered_map<uint32_t, ShownRate> _shownRates;
    // The tasks whose progress came in the pass under way, each once: the running jobs, a handful.
    std::vector<uint32_t> _progressed;
};
