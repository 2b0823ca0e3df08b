#pragma once
// The task lifecycle: the one door through which a task's state changes (it also saves and announces the row),
// task control and priority, the stops the engine still owes an answer for, the lookup of an engine event's task and
// the engine's jobs of the tasks. Its parts have concerns of their own: the engine's events and their table
// (TaskEvents), the task log (TaskLogMessages), completion (TaskCompletion), folder downloads (FolderListings) and the
// edit dialog's way back (TaskEdit); the session owns them and passes their signals on as its own. The application owns
// the session and hands it what it uses; it never reaches back into the application. It tells of changes by signals,
// which the windows and the application connect to. Main thread only.

#include "App/Events/Later.h"
#include "App/Seams/EngineOps.h"
#include "App/Session/FolderListings.h"
#include "App/Session/StoppingJobs.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Records/RVTask.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/TaskNumbers.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CompletionActions;
class DeferredJobs;
class KavoTagger;
class KavoTasker;
class Prompt;
class Scheduler;
class TargetFolders;
class TaskCompletion;
class TaskEdit;
class TaskEvents;
class TaskIndex;
class TaskLogMessages;
class TaskLogTexts;
class FolderChooserSide;
class TaskTags;
class UsageStatistics;
class VisibleTasks;
class ViewState;
struct DialogSides;
struct PromptAnswer;
struct PromptRequest;

namespace Platform {
struct Notification;
} // namespace Platform

// What follows a state change at once. A change amid a handler's other writes brings nothing; the handler saves
// and refreshes once it is done.
enum class StateFollowUp { none, refreshRow, saveAndRefreshRow };

class TaskSession : public QObject {
    Q_OBJECT
public:
    // The task and tag managers are over the store opened before.
    TaskSession(KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine, TargetFolders& targetFolders,
                VisibleTasks& visibleTasks, Scheduler& scheduler, CompletionActions& completion,
                UsageStatistics& statistics, TaskTags& tags, Prompt& prompt, const ViewState& view,
                const DialogSides& dialogs);
    ~TaskSession() override;

    // The one way a task's state changes: the state, then what follows at once.
    void setTaskState(RVTask& task, int state, StateFollowUp followUp);
    // Saves the store through the task manager.
    void SaveTasks();
    // The task of an event's uid: in the store and not marked deleted; null when there is none.
    RVUrl::Ptr taskWithEventUid(uint32_t uid);

    // The jobs whose stop the engine has not answered yet: a worker's failure meanwhile is the stop's.
    std::vector<uint32_t> stopingJobsArray() const { return _stoppingJobs.uids(); }
    void addStopingJob(uint32_t uid) { _stoppingJobs.add(uid); }
    // Whether the job was asked to stop and its engine has not answered yet.
    bool isStopingJob(uint32_t uid) const { return _stoppingJobs.contains(uid); }
    // The engine answered the job's stop (or the job is gone).
    void removeStopingJob(uint32_t uid) { _stoppingJobs.remove(uid); }
    void clearStopingJobs() { _stoppingJobs.clear(); }
    // Tasks whose stop the engine has not answered yet, or that a Stop all has not reached yet, are stored stopped,
    // not running.
    void keepUnansweredStops();
    // A task added stopped that its batch starts once all are in (startTasks): a quit before then stores it waiting,
    // as if started, unless the user stopped it meanwhile.
    void startLater(uint32_t uid) { _startLater.insert(uid); }
    // Tasks whose files are in place already are finished: at quit, before the store is saved.
    void finishPlacedFiles();

    // ---- Task log (TaskLogMessages) ----
    // The engine's log-message and status text tables.
    void initMsgDict();
    const TaskLogTexts& logTexts() const;

    // ---- Engine events (TaskEvents: the dispatch table and the handlers of jobs, connections and transfers) ----
    // Points the engine's events at the event pump, whose table sends each to its handler; addObservers makes the
    // pump and removeObservers takes it away.
    void installEventPump();
    // Waits until the files of finished jobs are placed and their tasks finished: for the tests.
    void finishPlacingFiles();

    // ---- Edit (TaskEdit: the edit dialog's way back) ----
    // From any thread: the dialog opens on the task in a later pass of the main loop, unless it is open already.
    void editTask(uint32_t uid);
    // From any thread: the dialog's answer, the edited parameters or none when it was cancelled, is applied in a
    // later pass of the main loop.
    void editTaskComplited(std::optional<Platform::Dictionary> params);
    // Applies the dialog's parameters to a URL task and its engine job.
    void editTaskURLComplitedWithDictionary(const Platform::Dictionary& params);

    // ---- Folder downloads (FolderListings) ----
    // Whether a listing's files are still being added, or a listing waits.
    bool addsListedFiles() const;
    // With the program: a listing's tasks so far are flushed, the rest is not made.
    void dropListings();
    // Reloads the task list on the first call and then on every fifth, while a listing adds its tasks.
    void reloadUI();
    using FolderDownloadBounds = FolderListings::FolderDownloadBounds;
    void setFolderDownloadBounds(FolderDownloadBounds bounds);

    // ---- Engine jobs (TaskSessionJobs.cpp) ----
    // Fills the engine's description of a URL task (type 0); nothing for any other task.
    void buildEntity(DownloadEntity& entity, const RVTask::Ptr& task);
    // Hands every stored URL task to the engine, in ascending priority.
    void addTasksToEngine();
    // The job of a stored task, built from it as it stands, with what it downloaded so far.
    void addStoredJob(const RVUrl::Ptr& task, bool startSuspended);
    void removeDeletedTasks();
    // A new task's job: a refusal by the engine is logged and the task stays in the store.
    void handNewTaskToEngine(const RVUrl::Ptr& task);
    // The engine's job of a task made outside the intake (a package, an import, a description), with what it
    // downloaded so far.
    void addJobForTask(const RVUrl::Ptr& task);

    // ---- Task control (TaskSessionControl.cpp: start, stop, all tasks; TaskSessionDelete.cpp: deleting
    //      tasks and their files; TaskSessionFolders.cpp: the target folder's checks, relocation) ----
    // Starts, resumes or restarts the task's job as its state asks; false when nothing was started (a check or the
    // user refused, or the state is not one that starts). A finished task starts from zero once the user confirms,
    // or without asking when its file is gone; unconfirmed, it stays finished. The task's row follows either way.
    bool singleTaskStart(uint32_t uid);
    bool singleTaskStart(const RVTask::Ptr& task);
    // Starts each task as singleTaskStart does, in order, a slice per pass of the main loop: the first slice at
    // once, the rest in the passes after, behind the tasks still to start from before. A task stopped before its
    // turn (or every task, by stopAllTasksHandler) is not started.
    void startTasks(const std::vector<uint32_t>& uids);
    // Stops the job of a running, queued or failed task; one that cannot resume only once the user confirms,
    // unless all tasks are being stopped or the task deleted. A queued task is stopped at once, a running one
    // when the engine reports it. False when the user kept the job running.
    bool singleTaskStop(uint32_t uid);
    bool singleTaskStop(const RVTask::Ptr& task);
    // The restart question of finished tasks asks anew, and forgets an answer given for all: before each start
    // request or batch of them (the task menu's start calls it).
    void resetRestartQuestion();
    // A row's or the compact window's start button: the restart question asks anew, then the task starts.
    void TaskStart(uint32_t uid);
    // From any thread: every unfinished task starts (by priority), or every task stops, from a later pass of the
    // main loop, a slice a pass as startTasks starts them. Stop all stops the waiting tasks first, then the
    // running ones, and leaves be a task asked to start after it.
    void startAllTasks();
    void stopAllTasks();
    void startAllTasksHandler();
    void stopAllTasksHandler();
    // Starts again the tasks that failed.
    void restartFailedTasks();
    // At launch: starts again the tasks stopped without being suspended or scheduled.
    void autoStartResumedTasks();
    // Launch has ended: a scheduled task's changes reach the schedule from now on.
    void launchFinished();
    // Asks about the task. The question is withdrawn (it answers with its cancelling button) once the task is
    // deleted, or its state is one `asksAbout` no longer takes; none takes every state. An answer given in the
    // instant before such a change still comes back, so the caller looks at the task again after it.
    PromptAnswer askAboutTask(PromptRequest request, const RVTask::Ptr& task,
                              std::function<bool(int state)> asksAbout = nullptr);
    // Stops the job, removes the files (an unfinished task's package always), deletes the record and the job.
    void deleteTask(const RVTask::Ptr& task, bool withFiles);
    // The same for each task, then renumbers priorities and saves.
    void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles);
    // Removes the task's package; a finished task's file and its own links in tag folders go to the Trash. A
    // same-named item that is not this task's file (a user's, another task's) stays.
    void taskDeleteWithFilesWithUid(uint32_t uid);
    // Whether the task's target folder exists (made when missing, its volume mounted when the user asks),
    // is writable and has room for the rest of the file; the user may choose another folder instead. False: the
    // task is not to start now, and failed when the user gave up.
    bool checkDownloadPath(const RVTask::Ptr& task);
    // Why a task cannot start now, in its log; the task fails. Answers false.
    bool pathCheckFailed(const RVTask::Ptr& task, std::string text);
    // Lets the user choose another folder and moves the unfinished download there, then starts it. A move that
    // fails leaves the download where it was.
    void relocateTask(const RVTask::Ptr& task);
    // Mounts a recorded volume (a mount source) again: 0 when mounted. Tests give their own; the program
    // uses UDisks2 and gio.
    using VolumeMount = std::function<int(const Platform::Dictionary& source)>;
    void setVolumeMount(VolumeMount mount) { _volumeMount = std::move(mount); }
    // Where the free space of a volume is read (tests fill the disk with their own).
    void setFreeSpace(FindSystemFolder::FreeSpace freeSpace) { _freeSpace = std::move(freeSpace); }
    const FindSystemFolder::FreeSpace& freeSpace() const { return _freeSpace; }
    // Whether a volume without room for a size is shown once more; a start shows it again.
    bool isShowMessageOnDiskIsFull() const { return _isShowMessageOnDiskIsFull; }
    void setIsShowMessageOnDiskIsFull(bool show) { _isShowMessageOnDiskIsFull = show; }

    // ---- Priority order (TaskSessionPriority.cpp: the order of the list, which is the order the engine takes
    //      waiting jobs in) ----
    // Makes the engine's event pump until removeObservers (which also points the engine's events nowhere) or the
    // session's end.
    void addObservers();
    void removeObservers();
    // Moves the task `step` places towards the top of the list (a negative step: towards the bottom).
    void setTaskPriority(int step, uint32_t uid);
    // The task's priority goes to the engine; the engine's refusal is dropped.
    void tellEnginePriority(uint32_t uid);
    // Unfinished tasks 0, 1, 2 ..., finished ones 10000, 10001 ..., each group in its present order; the
    // engine learns every new value.
    void updatePriority();
    // A task whose state has just become finished goes last among the finished ones, as its priority from the task
    // store and updatePriority and the store's updateOrder would put it, without renumbering every task when the
    // store's numbering allows; the engine learns the task's value now and the others' before their order matters.
    void placeFinishedTask(RVTask& task);
    // The selected tasks before (or after) every other task of their group.
    void moveSelectedTasksTo(bool top);
    void priorityChanged() {}

signals:
    // The task's row is to show it anew.
    void taskChanged(uint32_t uid);
    // Tasks came, went, started or stopped: lists of tasks are to be built anew.
    void tasksChanged();
    // New tasks were handed to the engine, those of one pass of the main loop together.
    void tasksAdded(const std::vector<uint32_t>& uids);
    // The progress of one pass of the engine's events, each task once: their rows are to show it.
    void tasksProgressed(const std::vector<uint32_t>& uids);
    // The task's download finished and its file is in place.
    void taskCompleted(uint32_t uid);
    // The edit dialog's changes were applied to the task: its row is redrawn in full.
    void editFinished(uint32_t uid);
    // The edit dialog's answer, applied or cancelled, was taken up: the dialog is free again.
    void editDialogClosed();
    // A finished download's follow-up (notice, tags, saving) is done.
    void downloadFollowUpDone();
    // The task list's selection is to be cleared.
    void deselectAllRequested();
    // The log window is to close: the task it shows is gone.
    void logWindowCloseRequested();

private:
    // One stored URL task to the engine, by the launch's state rules; a held job waits (DeferredJobs).
    void addStoredTaskToEngine(const RVUrl::Ptr& task);
    // A task without a target gets one in the Downloads folder, and its package.
    void giveTargetIfNone(RVUrl& url);

    // Whether the task is still the store's. A question runs the event loop while it shows, and the task may be
    // deleted or change state meanwhile: what the answer acts on is looked at again after it.
    bool isStoreTask(const RVTask::Ptr& task) const;
    // Withdraws the questions showing about the task that no longer hold.
    void withdrawTaskQuestions(uint32_t uid);
    bool startAsStateAsks(const RVTask::Ptr& task);
    // A slice of startTasks' tasks; the next is due in a later pass while any is left.
    void startSlice();
    // The same for Stop all's tasks.
    void stopSlice();
    // The slice is due in a later pass of the main loop: `due` holds until it runs.
    void sliceLater(bool& due, void (TaskSession::*slice)());
    bool startStoppedTask(const RVUrl::Ptr& task);
    bool restartFinishedTask(const RVUrl::Ptr& task);
    // The job's description as it stands, with what the task downloaded so far.
    DownloadEntity resumeEntity(const RVUrl::Ptr& task);
    // The mount question of a target folder on a recorded volume that is gone: true to go on with the checks.
    bool askToMount(const RVTask::Ptr& task, const Platform::Dictionary& source);
    // Runs one engine operation on the task's job; an engine error is logged and dropped (false).
    bool inEngine(const char* operation, uint32_t uid, const std::function<void()>& call);
    // Renumbers `all` (the numbers of the task store's allTask, read afresh) as updatePriority does, sorting by
    // `moved` (signed) for the tasks it holds.
    void renumberPriorities(const std::map<uint32_t, int64_t>& moved, const std::vector<const TaskNumbers::Row*>& all);
    // Hands the engine the renumbered priorities a slice a pass (DeferredJobs::givePriorities).
    void givePriorities();
    // The priority of each unfinished task from the place `from` on, as the engine takes it.
    std::vector<std::pair<uint32_t, int32_t>> unfinishedPriorities(uint32_t from);
    // Tells of the new task with the others of this pass (tasksAdded), in a later pass.
    void announceAdded(uint32_t uid);

    KavoTasker& _tasker;
    KavoTagger& _tagger;
    DeferredJobs& _engine;
    TargetFolders& _targetFolders;
    VisibleTasks& _visibleTasks;
    Scheduler& _scheduler;
    Prompt& _prompt;
    const ViewState& _view;
    FolderChooserSide& _folderChooser;
    std::unique_ptr<TaskIndex> _taskIndex;
    StoppingJobs _stoppingJobs;
    struct TaskQuestion;
    // The questions about tasks showing now, the innermost last.
    std::vector<TaskQuestion*> _taskQuestions;
    // Whether the restart question of finished tasks is asked, and the answer it last got.
    bool _showAllertForCompliteTask = false;
    int _resShowAllertForCompliteTask = 0;
    // While every task stops, or a task stops to be deleted: no stop question.
    bool _stopSelected = false;
    bool _dontShowDeleteAlert = false;
    // A slice of the renumbered priorities is due in a later pass.
    bool _givingPriorities = false;
    // The tasks startTasks has still to start, in order, each with the number of the call that asked for it; the
    // tasks stopped meanwhile, each with the number of the last call before its stop (those it asked for are not
    // started); whether a slice is running (a question may show in it) or is due in a later pass.
    struct StartAsked {
        uint32_t uid;
        uint64_t call;
    };
    std::deque<StartAsked> _toStart;
    uint64_t _startCalls = 0;
    std::unordered_map<uint32_t, uint64_t> _stoppedAfterCall;
    std::unordered_set<uint32_t> _startLater;
    bool _startingSlice = false;
    bool _startSliceDue = false;
    // The tasks Stop all has still to stop, in order; those asked to start since, which it leaves be; whether a
    // slice is due in a later pass.
    std::deque<uint32_t> _toStop;
    std::unordered_set<uint32_t> _startedSinceStopAll;
    bool _stopSliceDue = false;
    VolumeMount _volumeMount;
    FindSystemFolder::FreeSpace _freeSpace = FindSystemFolder::systemFreeSpace;
    bool _isShowMessageOnDiskIsFull = true;
    // The new tasks of this pass, told of in a later one.
    std::vector<uint32_t> _added;
    Later _later;
    // The session's parts, each with its own concern; they change a task's state through the door above.
    std::unique_ptr<TaskLogMessages> _taskLogMessages;
    std::unique_ptr<TaskCompletion> _taskCompletion;
    std::unique_ptr<FolderListings> _folderListings;
    std::unique_ptr<TaskEvents> _taskEvents;
    std::unique_ptr<TaskEdit> _taskEdit;
};
