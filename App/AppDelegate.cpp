/*
 * Builds the application controller over an opened store and takes it down again. The constructor
 * first fills the gaps in the environment, then makes the services bottom up: the visible list and
 * tagging over the store's managers, then completion actions, statistics, speed and scheduler,
 * then the session that takes references to most of these, and last the companions that reach the
 * session. Signals of the store, the list, the tagging and the companions are wired along the way.
 * The destructor lets the session drop its listings and save while the store is still open.
 */
#include "App/AppDelegate.h"

#include "App/Clock/SystemClock.h"
#include "App/Clock/TimerTickSource.h"
#include "App/Companions/Companions.h"
#include "App/Completion/CompletionActions.h"
#include "App/Folders/TargetFolders.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/LoggingPrompt.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/AddingProgressSide.h"
#include "App/Seams/AlertSheetSide.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/FolderChooserSide.h"
#include "App/Seams/FtpListSide.h"
#include "App/Seams/KeyboardSide.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/PasteboardSide.h"
#include "App/Seams/PreferencesSide.h"
#include "App/Seams/UrlListSide.h"
#include "App/Session/TaskSession.h"
#include "App/Speed/SpeedControl.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "App/Tags/TaskTagging.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

namespace {

// A side the environment left empty does nothing.
template <class Side> void standIn(std::shared_ptr<Side>& side)
{
    if (!side)
        side = std::make_shared<Side>();
}

// Sides held by bare pointer are not owned here: the replacement is a member of _standIns, which
// is declared before _environment and so is destroyed after it.
template <class Side> void standIn(Side*& side, Side& doingNothing)
{
    if (!side)
        side = &doingNothing;
}

} // namespace

// What answers for a dialog the environment gives no handle on.
struct AppDelegate::StandInDialogs {
    NewTaskDialogSide newTask;
    UrlListSide urlList;
    FtpListSide ftpList;
    AddingProgressSide addingProgress;
    CredentialSide credentials;
    PreferencesSide preferences;
};

// environment.engine must be set, since it is dereferenced before any gap is filled. The callback
// handed to DeferredJobs reads _session, which stays null until late in this body, so no held job
// may be added before then.
AppDelegate::AppDelegate(TaskStore& store, AppEnvironment environment)
    : _standIns(std::make_unique<StandInDialogs>()),
      _environment(std::move(environment)),
      _store(store),
      _engine(std::make_unique<DeferredJobs>(*_environment.engine,
                                             [this](const RVUrl::Ptr& task) { _session->addStoredJob(task, true); })),
      _targetFolders(std::make_unique<TargetFolders>(Platform::UserDefaults::standardUserDefaults()))
{
    // The gaps are filled before the services are made: prompt() and preferences() dereference
    // these pointers, and initCompletionActions passes on the raw desktop, ticks and alert sheet
    // pointers.
    if (!_environment.prompt)
        _environment.prompt = std::make_shared<LoggingPrompt>();
    standIn(_environment.dialogs.newTask, _standIns->newTask);
    standIn(_environment.dialogs.urlList, _standIns->urlList);
    standIn(_environment.dialogs.ftpList, _standIns->ftpList);
    standIn(_environment.dialogs.addingProgress, _standIns->addingProgress);
    standIn(_environment.dialogs.credentials, _standIns->credentials);
    standIn(_environment.dialogs.folderChooser);
    standIn(_environment.dialogs.modalWindows);
    standIn(_environment.preferences, _standIns->preferences);
    standIn(_environment.pasteboard);
    standIn(_environment.keyboard);
    standIn(_environment.alertSheets);
    if (!_environment.desktop)
        _environment.desktop = std::make_shared<DesktopSide>();
    if (!_environment.ticks)
        _environment.ticks = std::make_shared<TimerTickSource>();
    if (!_environment.clock)
        _environment.clock = std::make_shared<SystemClock>();
    _visibleTasks = std::make_unique<VisibleTasks>(_store.tasker(), _store.tagger(), _viewState);
    _taskTagging = std::make_unique<TaskTagging>(_store.tasker(), _store.tagger());
    initCompletionActions();
    initStatistics();
    QObject::connect(&_store, &TaskStore::alertRaised, this,
                     [this](const PromptRequest& request) { prompt().ask(request); });
    QObject::connect(&_store, &TaskStore::tagMadeForSender, this,
                     [this](const std::string& sender) { statistics().quenloSendAddedNewTag(sender); });
    QObject::connect(_visibleTasks.get(), &VisibleTasks::searchStarted, _visibleTasks.get(),
                     [this] { statistics().quenloSendEventWithStringValue("StartTaskSearch", ""); });
    initSpeedControl();
    initScheduler();
    // Made after the services it is given, because their pointers are dereferenced here; above
    // initCompletionActions, for one, _completion would still be null.
    _session = std::make_unique<TaskSession>(_store.tasker(), _store.tagger(), *_engine, *_targetFolders,
                                             *_visibleTasks, *_scheduler, *_completion, *_statistics, *_taskTagging,
                                             prompt(), _viewState, _environment.dialogs);
    // The session is the context object, so Qt cuts this connection when the session is destroyed,
    // which happens before _taskTagging goes.
    QObject::connect(_taskTagging.get(), &TaskTagging::targetFileMoved, _session.get(),
                     [this] { _session->SaveTasks(); });
    _companions = std::make_unique<Companions>(desktop(), preferences(), statistics(), *_session, *_scheduler,
                                               applicationFilesDirectory());
    QObject::connect(_companions.get(), &Companions::mainWindowAsked, this, &AppDelegate::showMainWindow);
    QObject::connect(_companions.get(), &Companions::quitAsked, this, &AppDelegate::terminate);
}

EngineOps& AppDelegate::engine() const
{
    return *_engine;
}

AppDelegate::~AppDelegate()
{
    // Observers that act at once must not outlive the controller (it may end without quitting).
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
    // A listing's open write group runs its saves on the store: it ends before the store does.
    _session->dropListings();
    // Members are destroyed only after this body ends, so the session and the services it refers
    // to are still whole for this last save.
    _session->SaveTasks();
}

void AppDelegate::addObservers()
{
    _session->addObservers();
    _companions->addCompanionObservers();
    addSpeedObservers();
}

void AppDelegate::removeObservers()
{
    Platform::NotificationCenter::defaultCenter().removeObserver(this);
    _session->removeObservers();
    _companions->removeCompanionObservers();
}
