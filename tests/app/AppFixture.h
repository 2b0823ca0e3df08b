#pragma once
// The controller in a scratch home: HOME and the XDG folders point into a temporary folder, the store is a
// real one there, the engine is a FakeEngine and the user a ScriptedPrompt. The controller starts through the
// same launch as the program.
//
// The controller's header stays out of here: tests look at it through the reach, the faces and the few calls
// below, and a test that calls its other operations includes the header itself.

#include "App/Seams/AppEnvironment.h"
#include "App/Seams/CompanionFace.h"
#include "App/Seams/TaskListFace.h"
#include "App/TaskList/ViewState.h"
#include "CommandedWindows.h"
#include "ControllerReach.h"
#include "FakeDesktop.h"
#include "FakeTicks.h"
#include "HomeFixture.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Value.h"
#include "RecordingEngine.h"
#include "ScriptedPrompt.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppDelegate;
class EngineOps;
class TaskStore;
class TaskSession;
class UrlIntake;

namespace Platform {
class ObjectContext;
}

namespace AppTests {

class AppFixture : public HomeFixture {
protected:
    AppFixture();
    ~AppFixture() override;

    AppEnvironment environment() const
    {
        return {engine, prompt,      dialogs,    keyring,    arguments, desktop,
                ticks,  preferences, localClock, pasteboard, keyboard,  alertSheets};
    }

    // A controller that has not launched yet, on the fixture's world or on `world`, over a store locked and opened
    // first.
    AppDelegate& makeDelegate();
    AppDelegate& makeDelegate(AppEnvironment world);
    // Launches the controller makeDelegate made; false, launching nothing, when its store was refused.
    bool startDelegate();
    // A launched controller, with the store's indexes built (launch leaves them to its later passes, and links
    // arrived meanwhile wait for them).
    AppDelegate& launch();
    // What the passes after launch go on to build and compile, built now: links handed over are taken at once.
    void readyStore();
    // Asks to quit as a signal does; the controller stays. True when it agreed.
    bool requestQuit();
    // Quits as a signal does and ends the controller; the scratch home stays for the next launch.
    void quit();
    // Ends the controller without asking it to quit, as its owner's end does: the windows made over it first.
    void endDelegate();
    // The windows a fixture made over the controller, ended before the controller's intake and the controller.
    virtual void endWindows() {}

    // The controller as the tests reach it from outside; made with the controller.
    ControllerReach& face() const;
    // The task list's and the companions' faces the windows are given; made with the controller.
    TaskListFace& taskList() const;
    CompanionFace& companion() const;
    // The controller's task session.
    TaskSession& session() const;
    // The store's task manager.
    KavoTasker& tasker() const { return *face().tasker(); }
    KavoTagger& tagger() const { return *face().tagger(); }
    VisibleTasks& visibleTasks() const { return face().visibleTasks(); }
    // The controller's intake, the door every arriving link goes through; made with the controller.
    UrlIntake& intake() const;

    // -- The controller's calls that tests make from outside, as the program's seams make them --
    // Adds as the browsers' silent adds do; the task's uid, none when nothing was added.
    std::optional<uint32_t> addTask(const Platform::Dictionary& params);
    // The task of an engine event's uid; null when there is none.
    RVUrl::Ptr taskWithUid(uint32_t uid);
    // Every stored URL task, read from the store itself.
    std::vector<RVUrl::Ptr> urlTasks();
    void saveTasks();
    Platform::ObjectContext* storeContext();
    void openUris(const std::vector<std::string>& uris);
    // As the preferences window's end does, once its settings are stored.
    void preferencesEdited();
    bool isAddingTasks() const;
    int exitStatus() const;
    std::vector<uint32_t> stoppingJobs() const;
    void clearStoppingJobs();
    void showNewTask();
    void closeNewTaskWindow();
    void closePasswordManagerWindow();

    // A FakeEngine, held by its recording side so that this header stays clear of the engine's ACE headers.
    std::shared_ptr<RecordingEngine> engine;
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    // The windows' fake: what the application tells its windows reaches it, as the program connects them.
    std::shared_ptr<CommandedWindows> windows = std::make_shared<CommandedWindows>();
    // Handles on the dialogs a test keeps (a fixture's members end the controller before they go); empty ones are
    // the stand-ins.
    DialogSides dialogs;
    std::vector<std::string> arguments;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeTicks> ticks = std::make_shared<FakeTicks>();
    // The preferences window's side, kept by the test that gives it; none is the stand-in.
    PreferencesSide* preferences = nullptr;
    // The local time the speed limits and the schedule read; none is the system's.
    std::shared_ptr<LocalClock> localClock;
    // The clipboard, the modifier keys and the alerts that do not block; none are the stand-ins.
    std::shared_ptr<PasteboardSide> pasteboard;
    std::shared_ptr<KeyboardSide> keyboard;
    std::shared_ptr<AlertSheetSide> alertSheets;
    std::unique_ptr<AppDelegate> app;

private:
    void endFaces();

    // The store the controller launches over, made before it and ended after it, with the engine that numbers its
    // tasks.
    std::shared_ptr<EngineOps> _storeEngine;
    std::unique_ptr<TaskStore> _store;
    bool _storeOpened = false;
    // The intake, the reach and the faces of the controller makeDelegate made; tests end them through endDelegate
    // or quit.
    std::unique_ptr<UrlIntake> _intake;
    std::unique_ptr<ControllerReach> _face;
    std::unique_ptr<TaskListFace> _taskList;
    std::unique_ptr<CompanionFace> _companion;
};

} // namespace AppTests
