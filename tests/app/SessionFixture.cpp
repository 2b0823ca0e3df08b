#include "SessionFixture.h"

#include "App/Clock/SystemClock.h"
#include "App/Completion/CompletionActions.h"
#include "App/Folders/TargetFolders.h"
#include "App/Intake/UrlIntake.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/AlertSheetSide.h"
#include "App/Seams/FolderChooserSide.h"
#include "App/Seams/KeyboardSide.h"
#include "App/Seams/ModalWindowSide.h"
#include "App/Seams/PasteboardSide.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/Store/TaskStore.h"
#include "App/Tags/TaskTagging.h"
#include "App/TaskList/VisibleTasks.h"
#include "FakeEngine.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Platform/NotificationCenter.h"

namespace AppTests {

namespace {

// A dialog the test gives no handle on does nothing.
template <class Side> void standIn(Side*& side, Side& doingNothing)
{
    if (!side)
        side = &doingNothing;
}

template <class Side> void standIn(std::shared_ptr<Side>& side)
{
    if (!side)
        side = std::make_shared<Side>();
}

} // namespace

// The engine exists from construction on, so a test can reach it before launch() hands it to the
// parts.
SessionFixture::SessionFixture() : engine(std::make_shared<FakeEngine>()) {}

void SessionFixture::make()
{
    _environment.engine = engine;
    _environment.prompt = prompt;
    _environment.dialogs = dialogs;
    standIn(_environment.dialogs.newTask, _newTask);
    standIn(_environment.dialogs.urlList, _urlList);
    standIn(_environment.dialogs.ftpList, _ftpList);
    standIn(_environment.dialogs.addingProgress, _addingProgress);
    standIn(_environment.dialogs.credentials, _credentials);
    standIn(_environment.dialogs.folderChooser);
    standIn(_environment.dialogs.modalWindows);
    _environment.keyring = keyring;
    _environment.desktop = desktop;
    _environment.ticks = ticks;
    _environment.clock = std::make_shared<SystemClock>();
    _environment.pasteboard = std::make_shared<PasteboardSide>();
    _environment.keyboard = std::make_shared<KeyboardSide>();
    _environment.alertSheets = std::make_shared<AlertSheetSide>();

    _store = std::make_unique<TaskStore>(*engine);
    // A failed assertion returns from make() at once: the parts below stay null, and end() then
    // finds no session and does nothing.
    ASSERT_TRUE(_store->lockAndOpen(*prompt));
    QObject::connect(_store.get(), &TaskStore::alertRaised, _store.get(),
                     [this](const PromptRequest& request) { prompt->ask(request); });
    // The lambda reads _session when it is called, not now. The session is made further down
    // because it takes the jobs by reference, so no stored job may come through before then.
    _jobs =
        std::make_unique<DeferredJobs>(*engine, [this](const RVUrl::Ptr& task) { _session->addStoredJob(task, true); });
    _targetFolders = std::make_unique<TargetFolders>(defaults());
    _visibleTasks = std::make_unique<VisibleTasks>(tasker(), tagger(), _viewState);
    _tagging = std::make_unique<TaskTagging>(tasker(), tagger());
    // These are plain pointers: _jobs and _environment keep the objects alive, and both are
    // declared before _completion and so outlive it.
    _completion = std::make_unique<CompletionActions>(
        tasker(), CompletionActions::World{.engine = _jobs.get(),
                                           .view = &_viewState,
                                           .desktop = _environment.desktop.get(),
                                           .ticks = _environment.ticks.get(),
                                           .alertSheets = _environment.alertSheets.get()});
    _statistics =
        std::make_unique<UsageStatistics>(*prompt, [this](uint32_t uid) { return tasker().taskWithUID(uid); });
    // The scheduler calls back into this fixture for its list of tasks and to start or stop one,
    // which in turn goes to _session.
    _scheduler = std::make_unique<Scheduler>(*_jobs, static_cast<ScheduledTaskControl&>(*this), *_environment.clock);
    _session =
        std::make_unique<TaskSession>(tasker(), tagger(), *_jobs, *_targetFolders, *_visibleTasks, *_scheduler,
                                      *_completion, *_statistics, *_tagging, *prompt, _viewState, _environment.dialogs);
    // The session is the context object, so Qt drops the connection when the session is destroyed,
    // although _tagging lives on.
    QObject::connect(_tagging.get(), &TaskTagging::targetFileMoved, _session.get(), [this] { _session->SaveTasks(); });
    _intake = std::make_unique<UrlIntake>(IntakeParts{.environment = _environment,
                                                      .session = *_session,
                                                      .tasker = tasker(),
                                                      .tagger = tagger(),
                                                      .tagging = *_tagging,
                                                      .scheduler = *_scheduler,
                                                      .targetFolders = *_targetFolders,
                                                      .visibleTasks = *_visibleTasks,
                                                      .statistics = *_statistics});
    // With the intake as context, both connections are gone once end() has reset it, so whatever
    // the session still emits while closing cannot reach a null _intake.
    QObject::connect(_session.get(), &TaskSession::editDialogClosed, _intake.get(), [this] { _intake->dialogFreed(); });
    QObject::connect(_session.get(), &TaskSession::downloadFollowUpDone, _intake.get(),
                     [this] { _intake->dialogFreed(); });
}

// A test may have called end() already; the second call returns at the null _session.
SessionFixture::~SessionFixture()
{
    end();
}

void SessionFixture::end()
{
    if (!_session)
        return;
    // The intake holds references to the session and the other parts, so it goes first.
    _intake.reset();
    _session->removeObservers();
    // A listing's open write group runs its saves on the store: it ends before the store does.
    _session->dropListings();
    // Saving comes after the listings are dropped, so the closing save runs with none of their
    // write groups open.
    _session->SaveTasks();
    _session.reset();
}

void SessionFixture::launch()
{
    // A fatal assertion inside make() leaves only make(). This wrapper makes launch() return as
    // well, before it would use parts that were never made.
    ASSERT_NO_FATAL_FAILURE(make());
    KavoSettingsSingleton::setStores(defaults(), keyring);
    _visibleTasks->setSortString({});
    _session->setIsShowMessageOnDiskIsFull(true);
    _session->initMsgDict();
    _session->addObservers();
    // Before the engine has a job, so that none of its events is lost.
    _session->installEventPump();
    // Runs before the list is loaded and before the tasks go to the engine, so both work from what
    // this pass leaves.
    _session->removeDeletedTasks();
    _visibleTasks->loadTasks(tasker().allTask());
    _session->addTasksToEngine();
    _session->clearStopingJobs();
    _intake->launchFinished();
    _session->launchFinished();
    _visibleTasks->refreshCollectionView();
    _visibleTasks->applyFilter(_visibleTasks->currentFilter());
    _visibleTasks->reloadTagsTable();
    // What the passes after launch go on to build and compile: links handed over at once are taken at once.
    tasker().buildIndexes(std::chrono::steady_clock::time_point::max());
    RVAutoTagHelper::compileRules(tagger().allTags(), std::chrono::steady_clock::time_point::max());
}

RVUrl::Ptr SessionFixture::add(const Platform::Dictionary& params)
{
    // The result is also null when the uid leads to a task that is not an RVUrl, since the cast
    // then fails.
    const std::optional<uint32_t> uid = _intake->addTaskNOWindows(params);
    return uid ? std::dynamic_pointer_cast<RVUrl>(tasker().taskWithUID(*uid)) : nullptr;
}

// Counts the task manager's whole list, whatever filter the visible tasks have.
size_t SessionFixture::taskCount() const
{
    return tasker().allTask().size();
}

void SessionFixture::saveTasks()
{
    _session->SaveTasks();
}

// Still usable after end(), which leaves _store in place; before launch() there is no store to
// ask.
Platform::ObjectContext* SessionFixture::storeContext()
{
    return _store->managedObjectContext();
}

KavoTasker& SessionFixture::tasker() const
{
    return _store->tasker();
}

KavoTagger& SessionFixture::tagger() const
{
    return _store->tagger();
}

std::vector<RVTask::Ptr> SessionFixture::scheduledTasks()
{
    return tasker().scheduledTasks();
}

// Needs a live session, so the scheduler may call this only between make() and end().
void SessionFixture::startTask(uint32_t uid)
{
    _session->singleTaskStart(uid);
}

void SessionFixture::stopTask(uint32_t uid)
{
    _session->singleTaskStop(uid);
}

} // namespace AppTests
