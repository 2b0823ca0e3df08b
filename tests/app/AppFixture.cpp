/*
 * Assembles a controller with its store, intake and faces around a replaceable world, and takes
 * them apart again in dependency order. makeDelegate builds and connects the parts, startDelegate
 * launches them if the store opened, and readyStore completes the indexes and tag rules; launch
 * runs these three in turn. Most other methods pass a test's call on to the current parts, so they
 * need makeDelegate first and must not be used after endDelegate. References handed out earlier
 * end when a controller is made anew.
 */
#include "AppFixture.h"

#include "App/AppDelegate.h"
#include "App/Intake/UrlIntake.h"
#include "App/Main/FaceWiring.h"
#include "App/Main/IntakeWiring.h"
#include "App/Session/TaskSession.h"
#include "App/Store/TaskStore.h"
#include "FakeEngine.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Model/Tags/RVAutoTagHelper.h"
#include "Program/WindowCommands.h"
#include "RowRecorder.h"
#include "TagTableRecorder.h"

namespace AppTests {

AppFixture::AppFixture() : engine(std::make_shared<FakeEngine>()) {}

AppFixture::~AppFixture()
{
    endDelegate();
}

AppDelegate& AppFixture::makeDelegate()
{
    return makeDelegate(environment());
}

// The world is taken by value and moved into the controller, so its engine and prompt have to be
// used before that move.
AppDelegate& AppFixture::makeDelegate(AppEnvironment world)
{
    // A controller made over another one: the old windows, face and intake go before the old controller does.
    endWindows();
    endFaces();
    _intake.reset();
    app.reset();
    _store.reset();
    // The store is built on a plain reference to the engine, so this shared pointer keeps the
    // engine alive. It is replaced only once the old store is gone.
    _storeEngine = world.engine;
    _store = std::make_unique<TaskStore>(*_storeEngine);
    // As the program does, the store before any part: its alerts go to the world's user.
    _storeOpened = _store->lockAndOpen(world.prompt ? *world.prompt : *prompt);
    app = std::make_unique<AppDelegate>(*_store, std::move(world));
    _intake = std::make_unique<UrlIntake>(intakePartsOf(*_store, *app));
    connectIntake(*app, *_intake);
    _face = std::make_unique<ControllerReach>(*app, *_intake);
    _taskList = taskListFaceOf(*app);
    _companion = companionFaceOf(*app);
    // The cast gives null when the test's windows are of another kind, and the step is then
    // skipped.
    if (auto* rows = dynamic_cast<RowRecorder*>(windows.get()))
        rows->follow(app->session());
    // As the program connects its windows; the fixture's fake outlives the controller.
    connectWindowCommands(*app, *_intake, *windows, app.get());
    if (auto* tagTable = dynamic_cast<TagTableRecorder*>(windows.get()))
        tagTable->follow(app->visibleTasks());
    return *app;
}

// Returns false without launching when the store did not open; the controller still exists then,
// so a test can examine that state.
bool AppFixture::startDelegate()
{
    if (!_storeOpened)
        return false;
    app->launch();
    return true;
}

TaskSession& AppFixture::session() const
{
    return app->session();
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
// after a failed start the remaining steps still run.
AppDelegate& AppFixture::launch()
{
    makeDelegate();
    EXPECT_TRUE(startDelegate());
    readyStore();
    return *app;
}

// Finishes both steps within the call, giving each the latest time point the clock can hold as its
// limit.
void AppFixture::readyStore()
{
    app->tasker()->buildIndexes(std::chrono::steady_clock::time_point::max());
    RVAutoTagHelper::compileRules(app->tagger()->allTags(), std::chrono::steady_clock::time_point::max());
}

// Leaves the controller in place, so its exit status can still be read; quit also tears it down.
bool AppFixture::requestQuit()
{
    return app->requestQuit(false);
}

// Does nothing without a controller, so a second call is harmless. The answer to the request is
// not looked at: the teardown follows either way.
void AppFixture::quit()
{
    if (!app)
        return;
    requestQuit();
    endDelegate();
}

// Users go before what they use: the faces and the intake were built on the controller, and the
// controller on the store. Repeating it is fine for these pointers, since resetting an empty one
// does nothing.
void AppFixture::endDelegate()
{
    endWindows();
    endFaces();
    _intake.reset();
    app.reset();
    _store.reset();
    // The controller's own quit, driven by a test from outside the application's loop, would end the local loops
    // of the later tests of the process.
    TestSupport::takePendingQuit();
}

ControllerReach& AppFixture::face() const
{
    return *_face;
}

TaskListFace& AppFixture::taskList() const
{
    return *_taskList;
}

CompanionFace& AppFixture::companion() const
{
    return *_companion;
}

// Reverse of the order in which makeDelegate builds them; the first face also refers to the
// intake, so this has to run before the intake is reset.
void AppFixture::endFaces()
{
    _companion.reset();
    _taskList.reset();
    _face.reset();
}

UrlIntake& AppFixture::intake() const
{
    return *_intake;
}

std::optional<uint32_t> AppFixture::addTask(const Platform::Dictionary& params)
{
    return _intake->addTaskNOWindows(params);
}

RVUrl::Ptr AppFixture::taskWithUid(uint32_t uid)
{
    return app->session().taskWithEventUid(uid);
}

// Caching is switched off before the read and stays off afterwards. A task that is not an RVUrl
// leaves a null entry, so the result has as many entries as the task list, in the same order.
std::vector<RVUrl::Ptr> AppFixture::urlTasks()
{
    std::vector<RVUrl::Ptr> all;
    app->tasker()->setAllowCaching(false);
    for (const RVTask::Ptr& task : app->tasker()->allTask())
        all.push_back(std::dynamic_pointer_cast<RVUrl>(task));
    return all;
}

void AppFixture::saveTasks()
{
    app->session().SaveTasks();
}

Platform::ObjectContext* AppFixture::storeContext()
{
    return app->managedObjectContext();
}

void AppFixture::openUris(const std::vector<std::string>& uris)
{
    _intake->openUris(uris);
}

void AppFixture::preferencesEdited()
{
    app->preferencesEditingComplite();
}

bool AppFixture::isAddingTasks() const
{
    return _intake->isAddingTasks();
}

// To be read after requestQuit but before endDelegate, which drops the controller that holds it.
int AppFixture::exitStatus() const
{
    return app->exitStatus();
}

std::vector<uint32_t> AppFixture::stoppingJobs() const
{
    return app->session().stopingJobsArray();
}

void AppFixture::clearStoppingJobs()
{
    app->session().clearStopingJobs();
}

void AppFixture::showNewTask()
{
    _intake->showNewTaskAction();
}

void AppFixture::closeNewTaskWindow()
{
    _intake->closeNewTaskWindow();
}

void AppFixture::closePasswordManagerWindow()
{
    app->closePasswordManagerWindow();
}

} // namespace AppTests
