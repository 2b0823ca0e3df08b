#pragma once
// The application controller: launches over the store (App/Store/TaskStore, opened before it), owns the engine's
// set-up and the task session (App/Session/TaskSession), which follows the engine's events into the task records.
// Arriving links are the intake's (App/Intake/UrlIntake), made over this controller's parts and following its
// signals (App/Main/IntakeWiring). Main thread only.
//
// The work is split by concern; each section below names the file that holds it. A concern with state of its
// own is a class the delegate owns, with its outside world injected.

#include "App/Events/Later.h"
#include "App/Events/Turns.h"
#include "App/Schedule/ScheduledTaskControl.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/DesktopSide.h"
#include "App/Seams/EngineOps.h"
#include "App/TaskList/ViewState.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DeferredJobs;
class KavoTagger;
class TargetFolders;
class TaskSession;
class TaskStore;
class TaskTagging;
class VisibleTasks;

namespace Platform {
class ObjectContext;
} // namespace Platform

class Companions;
class CompletionActions;
class Scheduler;
class SpeedControl;
class UsageStatistics;

class AppDelegate : public QObject, private ScheduledTaskControl {
    Q_OBJECT
public:
    // `store` is opened before and outlives this.
    AppDelegate(TaskStore& store, AppEnvironment environment);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- The outside world ----
    // The environment's engine, seen through the jobs still to be added after launch.
    EngineOps& engine() const;
    Prompt& prompt() const { return *_environment.prompt; }
    NewTaskDialogSide& newTaskDialog() const { return *_environment.dialogs.newTask; }
    CredentialSide& credentials() const { return *_environment.dialogs.credentials; }
    PreferencesSide& preferences() const { return *_environment.preferences; }

    // ==== Launch and quit (AppDelegateLaunch.cpp) ====
    // The one start-up path: both launch sequences in order, over the store opened before.
    void launch();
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
    bool isFinishedLoad() const { return _isFinishedLoad; }
    bool isTerminateApp() const { return _isTerminateApp; }
    // Brings the application forward: its main window is asked for (mainWindowRequested).
    void showMainWindow();
    // ==== end of Launch and quit ====

    // ==== Store stack (App/Store/TaskStore) ====
    // The store this was made over.
    TaskStore& store() const { return _store; }
    // The support folder: Platform::Folders::applicationFiles().
    std::filesystem::path applicationFilesDirectory() const;
    // The open store; none when it could not be opened (the errors were shown).
    Platform::ObjectContext* managedObjectContext();
    // ==== end of Store stack ====

    // ==== Engine set-up and loading (AppDelegateEngine.cpp; the jobs themselves are the session's) ====
    // Copies the user's settings into the engine.
    void initDownloadEngine();
    void loadTasksFromStorage();
    // Adds a slice of the held jobs launch left for after the window; true while some are left.
    bool addDeferredJobs();
    // ==== end of Engine set-up and loading ====

    // ==== The intake's side ====
    // The outside world the controller was given (its stand-ins filled in).
    const AppEnvironment& environment() const { return _environment; }
    // The Downloads folder, target folders whose volume is gone and the volumes folders were placed on.
    TargetFolders& targetFolders() const { return *_targetFolders; }
    // ==== end of The intake's side ====

    // ==== Observers (AppDelegate.cpp; the engine's events are the session's) ====
    // Notification observers of the controller and of the session.
    void addObservers();
    void removeObservers();
    // ==== end of Observers ====

    // ==== Tags, filters and search (AppDelegateTags.cpp: the tag table, deleting tags; a task's tags and its file
    //      in its tags' folders: App/Tags/TaskTagging; the visible list with its filter, sort and search:
    //      App/TaskList/VisibleTasks) ====
    // A task's tags as the user gives them, and its file in its tags' folders with its file tags.
    TaskTagging& taskTagging() const { return *_taskTagging; }
    // The filter, the sort, the search and the visible list.
    VisibleTasks& visibleTasks() const { return *_visibleTasks; }
    // The selection, the clicked row, the search text, the selected tags and the windows shown, as the windows
    // keep them.
    ViewState& viewState() { return _viewState; }

    void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags);
    // Deletes the selected tags once the user confirms.
    void deleteTag();
    // The search field is to be cleared and hidden, in a later pass of the main loop.
    void hideSearch();
    void hideFilterControlNotificationHandler(const Platform::Dictionary& userInfo);
    // The tags changed elsewhere (the preferences): the tag list is read again.
    void reloadTags();
    // ==== end of Tags, filters and search ====

    // ==== Preferences (AppDelegatePreferences.cpp) ====
    // The preferences window closed, its settings stored: the engine, the tags, the statistics, failed tasks,
    // the speed limit and the schedule take them up; the window is dropped in a later pass.
    void preferencesEditingComplite();
    // ==== end of Preferences ====

    // ---- State shared by the sections ----
    // The task lifecycle (App/Session/TaskSession): the state door, task control and deleting, the target folders'
    // checks, the stops owed, the task log's texts, the engine's jobs, the priority order, and the signals the
    // windows follow.
    TaskSession& session() const { return *_session; }
    // The store's managers, never none: the store is opened before the controller is made.
    KavoTasker* tasker() const;
    KavoTagger* tagger() const;
    const std::vector<RVTag::Ptr>& rvTags() const { return _rvTags; }
    // The tag manager's tags, read again into rvTags.
    void rereadTags();

    // ==== Password manager (AppDelegatePasswordManager.cpp) ====
    // Its window closed: the main window loses its modal child and shows, the window is released.
    void closePasswordManagerWindow();
    // ==== end of Password manager ====

    // ==== Completion actions, notice and sleep (AppDelegateCompletionActions.cpp, CompletionActions) ====
    DesktopSide& desktop() const { return *_environment.desktop; }
    // The countdown, the notices and sleep prevention (CompletionActions).
    CompletionActions& completion() const { return *_completion; }
    // The normal quit, asked from inside (the countdown, the agent): ends the main loop when quitting goes on.
    void terminate();
    // ==== end of Completion actions, notice and sleep ====

    // ==== Companions and statistics (App/Companions/Companions, AppDelegateStatistics.cpp, UsageStatistics) ====
    // The browser agent's arguments and notifications, the plug-in switch and the schedule helper's wake-up.
    Companions& companions() const { return *_companions; }
    // Usage statistics (UsageStatistics): kept by the local stand-in only while the user agrees.
    UsageStatistics& statistics() const { return *_statistics; }
    // ==== end of Companions and statistics ====

    // ==== Speed limits and scheduler (AppDelegateSpeed.cpp: the speed service and the notifications it and the
    //      scheduler observe; AppDelegateSchedule.cpp: the scheduler and the tasks it reaches; SpeedControl,
    //      Scheduler) ====
    // Modes, the global and per-task limits and the 15-second re-evaluation.
    SpeedControl& speed() const { return *_speed; }
    // The hourly rules and the helper's task count.
    Scheduler& scheduler() const { return *_scheduler; }
    // ==== end of Speed limits and scheduler ====

signals:
    // Launch has made the task and tag managers: the main window is to be made and set up.
    void managersReady();
    // The main window is to come forward; the compact window stands for the application in its place.
    void mainWindowRequested();
    void compactWindowRequested();
    // The search field is to be cleared and hidden.
    void searchFieldHideRequested();
    // Launch has ended: what arrived before it may go on.
    void launchFinished();
    // The application quits: nothing more is added.
    void quitting();

private:
    // Declared first: what asks the dialogs goes before the stand-ins do.
    struct StandInDialogs;
    std::unique_ptr<StandInDialogs> _standIns;
    AppEnvironment _environment;
    ViewState _viewState;
    TaskStore& _store;

    // ---- Launch and quit ----
    bool _isFinishedLoad = false;
    bool _isTerminateApp = false;
    int _exitStatus = 0;
    // Takes the store opened before: the backup of a sound one is copied after the window shows, a slice at a time
    // in the leftover work's turns, and quitting copies what is left.
    void takeOpenedStore();
    // The task manager's indexes, one at a time in the leftover work's turns after the window shows; true while one
    // is left.
    bool buildTaskIndexes();

    // ---- Engine set-up and loading ----
    std::unique_ptr<DeferredJobs> _engine;

    // ---- The intake's side ----
    std::unique_ptr<TargetFolders> _targetFolders;

    // ---- Deferred work ----
    // Deferred work, all through QTimer::singleShot on the controller's context: it runs in a later pass of the
    // main loop, in the order it was handed over, and never once the controller is gone.
    Later _later;
    // What launch leaves for after the window (held jobs, the store's backup, the indexes), a step a pass in turns:
    // they never all land in one pass.
    Turns _leftovers;

    // ---- Tags, filters and search ----
    std::unique_ptr<VisibleTasks> _visibleTasks;
    std::unique_ptr<TaskTagging> _taskTagging;

    // ---- Shared state ----
    std::vector<RVTag::Ptr> _rvTags;

    // ---- Completion actions, notice and sleep ----
    void initCompletionActions();
    std::unique_ptr<CompletionActions> _completion;

    // ---- Companions and statistics ----
    void initStatistics();
    std::unique_ptr<UsageStatistics> _statistics;

    // ---- Speed limits and scheduler ----
    void addSpeedObservers();
    void initSpeedControl();
    void initScheduler();
    std::vector<RVTask::Ptr> scheduledTasks() override;
    void startTask(uint32_t uid) override;
    void stopTask(uint32_t uid) override;
    bool isQuitting() const override;
    std::unique_ptr<SpeedControl> _speed;
    std::unique_ptr<Scheduler> _scheduler;

    // Late, so that it goes early: it refers to the task and tag managers, the visible list and the scheduler.
    std::unique_ptr<TaskSession> _session;
    // After the session, which it reaches, so that it goes before it.
    std::unique_ptr<Companions> _companions;
};
