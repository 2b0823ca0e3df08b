#pragma once
// The application controller: owns the store, the task and tag managers and the engine's set-up, turns
// incoming URLs into tasks and follows the engine's events into the task records. Main thread only; the
// engine's events reach it through the event pump, in order, in later passes of the main loop.
//
// The work is split by concern; each section below names the file that holds it. A concern with state of its
// own is a class the delegate owns, with its outside world injected.

#include "App/AppEnvironment.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Value.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EngineEventPump;
class KavoTagger;
class MountSources;
class QObject;
class QUrl;
class TaskIndex;
class TaskLogTexts;
class VisibleTaskList;

namespace Platform {
class Debouncer;
class ObjectContext;
class StoreLock;
struct Notification;
} // namespace Platform

class AppDelegate {
public:
    explicit AppDelegate(AppEnvironment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- The outside world ----
    EngineOps& engine() const { return *_environment.engine; }
    Prompt& prompt() const { return *_environment.prompt; }
    WindowSide& windows() const { return *_environment.windows; }
    DialogSide& dialogs() const { return *_environment.dialogs; }

    // ==== Launch and quit (AppDelegateLaunch.cpp) ====
    // The one start-up path: both launch sequences in order. False, and nothing opened, when another Kavo
    // holds the same folders.
    bool launch();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The quit path every request takes (a signal, a later quit command). A request that can be cancelled
    // is cancelled when saving fails and the user keeps the application; one that cannot (a signal) goes on
    // with the failure logged and a non-zero exit status. True when the application is to end.
    bool requestQuit(bool cancellable);
    // Whether the application may end now: saves the store, or lets the user decide.
    bool applicationShouldTerminate(bool cancellable);
    // The quit sequence: the engine is told to stop and torn down, defaults are written.
    void applicationWillTerminate();
    // 0, or non-zero when quitting lost changes.
    int exitStatus() const { return _exitStatus; }
    // Runs the deferred call of a URL that arrived before launch had finished.
    void finishAction();
    // The command line: every URL takes the silent path of a plain URL.
    void startWithArguments(const std::vector<std::string>& arguments);
    bool isFinishedLoad() const { return _isFinishedLoad; }
    bool isTerminateApp() const { return _isTerminateApp; }
    // ==== end of Launch and quit ====

    // ==== Store stack (AppDelegateStore.cpp) ====
    // The support folder: Platform::Folders::applicationFiles().
    std::filesystem::path applicationFilesDirectory() const;
    std::string applicationSupportFolder() const;
    std::filesystem::path storePath() const;
    std::filesystem::path backupPath() const;
    // The open store; none when it could not be opened (the errors were shown).
    Platform::ObjectContext* managedObjectContext();
    // Checks the store: a good one refreshes the backup, a damaged one is replaced by the backup and reopened.
    void validateDB();
    // ==== end of Store stack ====

    // ==== Engine set-up and loading (AppDelegateEngine.cpp) ====
    // Copies the user's settings into the engine.
    void initDownloadEngine();
    // Fills the engine's description of a URL task (type 0); nothing for any other task.
    void buildEntity(DownloadEntity& entity, const RVTask::Ptr& task);
    void loadTasksFromStorage();
    // Hands every stored URL task to the engine, in ascending priority.
    void addTasksToEngine();
    // Starts again the tasks stopped without being suspended or scheduled; launch is finished after it.
    void autoStartResumedTasks();
    void removeDeletedTasks();
    // The user's Downloads folder.
    std::filesystem::path downloadFolder() const;
    // ==== end of Engine set-up and loading ====

    // ==== Intake (AppDelegateIntake.cpp: the add operation; AppDelegateIntakeEntry.cpp: checks, notifications,
    //      defaults and tags; AppDelegateIntakeFolders.cpp: target folders and mount sources) ====
    // Whether the URL's scheme is one the engine speaks; alerts the user when not.
    bool checkUrlProtocols(const std::string& url);
    // The user's saved new-task defaults as parameters (user defaults only); empty when there are none.
    static Platform::Dictionary defaultParams();
    // The parameters completed from the user's new-task defaults.
    static Platform::Dictionary defaultParamsWithDictionary(const Platform::Dictionary& params);
    // Whether a task already downloads the URL, compared as a new task would store it.
    bool isUrlExist(const std::string& url);
    // The known-URL question: true when the user wants the URL downloaded again.
    bool alertNeeRedownloadUrl(const std::string& url);
    // Adds a URL task without a window; its uid, or none when nothing was added (no "url", a magnet link, no
    // job id left). The file name, whatever the parameters say, stays inside the target folder.
    std::optional<uint32_t> addTaskNOWindows(const Platform::Dictionary& params);
    std::optional<uint32_t> addUrlTaskWithDictionary(const Platform::Dictionary& params);
    // The dialog's and the quick add's parameters: known URLs only after the user confirms.
    void addTaskHandler(const Platform::Dictionary& params);
    void addTaskNOWindowsHandler(const Platform::Dictionary& params);
    // Observes the two intake notifications (App/IntakeNames.h); each hands its parameters on to a later pass of
    // the main loop. The engine-event section's addObservers calls it; removeObservers ends it.
    void addIntakeObservers();
    void addTaskNOWindowsNotification(const Platform::Notification& notification);
    void addTask(const Platform::Notification& notification);
    // A new task's tags: each named tag (made when missing), or the default tag when there is no name. Not saved.
    void setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names);
    // A task whose folder lay on a removable volume that is gone moves into the Downloads folder (true when it
    // did); then its folder is made when missing (false when that fails).
    bool validateTargetFolder(const RVTask::Ptr& task);
    // The recorded volume that holds the path; none when there is none.
    std::optional<Platform::Dictionary> isPathMounting(const std::filesystem::path& path);
    // Records the volume of the path's folder, to offer mounting it again.
    void validateMountSourceWithPath(const std::filesystem::path& path);
    // The recorded volumes (tests give it volumes of their own).
    MountSources& mountSources();
    // ==== end of Intake ====

    // ==== Engine events (AppDelegateEvents.cpp: the dispatch table, jobs and connections;
    //      AppDelegateEventsTransfer.cpp: progress, size, redirects and names; EngineEventPump, TaskIndex) ====
    // Points the engine's events at the event pump, whose table sends each to its handler below.
    void installEventPump();
    // Notification observers of the controller.
    void addObservers();
    void removeObservers();
    // Saves the store through the task manager.
    void SaveTasks();
    // The task of an event's uid: in the store and not marked deleted; null when there is none.
    RVUrl::Ptr taskWithEventUid(uint32_t uid);
    // Where the free space of a volume is read (tests fill the disk with their own).
    void setFreeSpace(FindSystemFolder::FreeSpace freeSpace) { _freeSpace = std::move(freeSpace); }

    // Handlers of the engine's events, on the main thread, each given the whole event.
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
    // ==== end of Engine events ====

    // ==== Task log (AppDelegateLog.cpp, TaskLogTexts) ====
    // The engine's log-message and status text tables.
    void initMsgDict();
    const TaskLogTexts& logTexts() const { return *_logTexts; }
    void protocolLogMsgHandler(const EventsHandling::EngineEvent& event);
    // ==== end of Task log ====

    // ==== Completion (AppDelegateCompletion.cpp) ====
    // The finished job's file leaves its package for the target folder; the task is finished.
    void jobCompletedHandler(const EventsHandling::EngineEvent& event);
    // A finished task whose file never reached its package failed.
    void validateUrlTask(const RVUrl::Ptr& task);
    // ==== end of Completion ====

    // ==== Tags, filters and search (AppDelegateTags.cpp: a task's tags, the tag table, deleting tags;
    //      AppDelegateTagFiles.cpp: a finished file in its tags' folders, file tags; AppDelegateFilter.cpp: the
    //      visible list; TaskListFilter, VisibleTaskList) ====
    // An edited task's tag names (missing tags are made). A finished task's file is linked into the added tags'
    // folders and taken out of the removed ones'; a task left without a tag gets the default tag. Saves, then
    // clears our links from the removed tags' folders.
    void setTags(const std::vector<std::string>& names, const RVTask::Ptr& task);
    // Removes our own links to the task's file from the tags' folders; the file itself and anything else
    // there (a user's file of the same name) stay.
    void clearLinksForTask(const RVTask::Ptr& task, const std::vector<RVTag::Ptr>& removedTags);
    // The task's tags as the file tags of its file and of each other name of it in its tags' folders, written
    // on a background thread from copies taken in a later pass of the main loop.
    void updateSystemTagsInBackgroundForTask(uint32_t uid);

    // The filter menu's item: the main window switches to its filter.
    void filterSwitcherMenuAction(int tag);
    // No task seeds: the seeding filter stays hidden.
    void validateFilterMenu();
    // The tasks of rvTasks that carry a selected tag, all of them when none is selected.
    std::vector<RVTask::Ptr> sortByTags();
    // Narrows the visible list by the search field's text, then shows it.
    void doSearch();
    // Hands the visible list to the list model and the windows.
    void refreshCollectionView();
    void searchAction();
    const std::string& sortString() const { return _sortString; }
    void setSortString(std::string key) { _sortString = std::move(key); }
    bool sortAsk() const { return _sortAsk; }
    void setSortAsk(bool ascending) { _sortAsk = ascending; }
    // The visible tasks as the task list shows them.
    VisibleTaskList& visibleTaskList();

    std::vector<RVTag::Ptr> getSelectegTags();
    // Reselects the tag manager's selected tags in the tag table; false when no tag is selected, and the caller
    // then applies the filter itself.
    bool reloadTagsTable();
    void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags);
    // Deletes the selected tags once the user confirms.
    void deleteTag();
    // The tag table's and the search field's notifications; addObservers calls it.
    void addTagObservers();
    void hideFilterControlNotification(const Platform::Notification& notification);
    void hideFilterControlNotificationHandler(const Platform::Dictionary& userInfo);
    void reloadTagsNotification(const Platform::Notification& notification);
    void deselectAllTags(const Platform::Notification& notification);
    // ==== end of Tags, filters and search ====

    // ==== Later: seams of work still to come; each does nothing yet (AppDelegateLater.cpp) ====
    // -- called by launch, quit and engine set-up --
    void singleTaskStart(uint32_t uid);
    void loadBookmarks();
    void unLoadBookmarks();
    void initSpeedSheduler();
    void checkScheduledTasks();
    void checkAssertion();
    void applyScheduleRulesIfNeed();
    // Rebuilds the visible list: the state filter (0-4; none keeps the current one, a negative one is 0), the
    // selected tags, the sort, then the search. From another thread it runs on the main thread and waits.
    void applyFilter(std::optional<int> filter = std::nullopt);
    void enableHelperStatic(bool enable);
    void quenloSendAddedNewTag(const std::string& sender);
    void iompAssertionRelease();
    void postExitKavoAgentNotification();
    // -- called by intake --
    // Lets the URL stack go on; `next` is passed on.
    void processUrlStack(const Platform::Value& next);
    bool needSendStatistic();
    // Records where a task came from, for usage statistics.
    void saveSender(const std::string& sender, int startType, uint32_t uid);
    // -- called by engine events, task log and completion --
    void singleTaskStop(uint32_t uid);
    void relocateTask(const RVTask::Ptr& task);
    int getCurrentScheduleState();
    void processScheduledTask(const RVTask::Ptr& task, int scheduleState);
    void updatePriority();
    void applyFilterAfterCompleteTask();
    void applyTagsAfterDownloadComplete(uint32_t uid);
    void updateSystemTagsForTask(const RVTask::Ptr& task);
    void taskCompleteNotification(const std::string& fileName);
    void OnAllTasksCompleteAction();
    // -- called by tags, filters and search --
    // Whether the task's file lies in the folder of one of its tags (compared as folders, "~" expanded). Already
    // answers: the move of a finished file into its first tag's folder relies on it.
    bool isPathEqualToTags(const RVTask::Ptr& task);
    void quenloSendEventWithStringValue(const std::string& name, const std::string& value);
    void quenloSendEventWithNumberValue(const std::string& name, int64_t value);
    // ==== end of Later ====

    // ---- State shared by the sections ----
    KavoTasker* tasker() const { return _tasker.get(); }
    KavoTagger* tagger() const { return _tagger.get(); }
    std::vector<RVTask::Ptr>& rvTasks() { return _rvTasks; }
    std::vector<RVTask::Ptr>& rvVisibleTasks() { return _rvVisibleTasks; }
    std::vector<RVTag::Ptr>& rvTags() { return _rvTags; }
    std::vector<std::string>& urlsStack() { return _urlsStack; }
    std::vector<uint32_t>& stopingJobsArray() { return _stopingJobsArray; }
    bool isShowMessageOnDiskIsFull() const { return _isShowMessageOnDiskIsFull; }
    void setIsShowMessageOnDiskIsFull(bool show) { _isShowMessageOnDiskIsFull = show; }
    int currentFilter() const { return _currentFilter; }
    void setCurrentFilter(int filter) { _currentFilter = filter; }

private:
    AppEnvironment _environment;

    // ---- Launch and quit ----
    // Held for the life of the process: a second Kavo on the same folders is refused.
    std::unique_ptr<Platform::StoreLock> _instanceLock;
    bool _isFinishedLoad = false;
    bool _isTerminateApp = false;
    int _exitStatus = 0;
    std::string _sortString;
    void showTaskerAlert(const KavoTasker::Alert& alert);

    // ---- Store stack ----
    bool openStore();
    // Shows an error of the store's start-up to the user, and logs it.
    void presentError(const std::string& domain, int code, const std::string& description, const std::string& reason);
    void loadDataBaseBackup();
    void saveDataBaseBackup();
    void managedObjectContextWithReload();
    std::unique_ptr<Platform::ObjectContext> _context;

    // ---- Engine set-up and loading ----
    // One stored URL task to the engine, by the launch's state rules.
    void addStoredTaskToEngine(const RVUrl::Ptr& task);

    // ---- Intake ----
    struct NewTaskTarget {
        std::string folder;
        bool relocated = false;
    };
    std::vector<std::string> tagNamesForNewTask(const Platform::Dictionary& params, const std::string& comment);
    NewTaskTarget targetForNewTask(const Platform::Dictionary& params, const std::vector<std::string>& tags);
    std::optional<std::string> fileNameForNewTask(const Platform::Dictionary& params, const QUrl& url,
                                                  const std::string& folder, uint32_t uid);
    void addStoredCredentials(Platform::Dictionary& params, const std::string& url);
    void setCookiesForNewTask(const RVUrl::Ptr& task, const Platform::Dictionary& params, const std::string& url);
    void handNewTaskToEngine(const RVUrl::Ptr& task);
    std::shared_ptr<MountSources> _mountSources;
    std::shared_ptr<Platform::Debouncer> _filterAfterKnownUrl;
    // Work handed to a later pass of the main loop runs only while this lives.
    std::shared_ptr<int> _intakeAlive = std::make_shared<int>(0);

    // ---- Engine events ----
    // Runs the work in a later pass of the main loop, unless the controller is gone by then.
    void later(std::function<void()> work);
    // Runs applyFilter with the current filter once, `delay` after the last call.
    void debouncedApplyFilter(std::chrono::milliseconds delay);
    void stopJobInEngine(uint32_t uid);
    // Whether the engine holds the job in its queue; false when it cannot tell.
    bool isJobWaiting(uint32_t uid);
    // Saves when the task's volume has room for the rest of the file; else stops the job and asks the user once.
    void checkRoomForSize(const RVUrl::Ptr& task, int64_t size);
    std::unique_ptr<EngineEventPump> _eventPump;
    std::unique_ptr<TaskIndex> _taskIndex;
    std::unique_ptr<Platform::Debouncer> _applyFilterDebouncer;
    std::unique_ptr<Platform::Debouncer> _reloadTagsDebouncer;
    std::unique_ptr<QObject> _laterContext;
    FindSystemFolder::FreeSpace _freeSpace = FindSystemFolder::systemFreeSpace;

    // ---- Task log ----
    std::unique_ptr<TaskLogTexts> _logTexts;

    // ---- Completion ----
    // Moves the finished file out of its package; false, with the task failed, when it could not.
    bool placeFinishedFile(const RVUrl::Ptr& task);
    std::unique_ptr<Platform::Debouncer> _completeFilterDebouncer;

    // ---- Tags, filters and search ----
    void applyFilterHandler(std::optional<int> filter);
    bool _sortAsk = true;
    std::shared_ptr<VisibleTaskList> _visibleTaskList;
    // The tag observers act only while this lives.
    std::shared_ptr<int> _tagsAlive = std::make_shared<int>(0);

    // ---- Shared state ----
    std::unique_ptr<KavoTagger> _tagger;
    std::unique_ptr<KavoTasker> _tasker;
    std::vector<RVTask::Ptr> _rvTasks;
    std::vector<RVTask::Ptr> _rvVisibleTasks;
    std::vector<RVTag::Ptr> _rvTags;
    std::vector<std::string> _urlsStack;
    std::vector<uint32_t> _stopingJobsArray;
    bool _isShowMessageOnDiskIsFull = true;
    int _currentFilter = 0;
};
