#pragma once
// The task session and the intake in a scratch home, made over a store of their own without the application: the
// store is a real one there, the engine a FakeEngine and the user a ScriptedPrompt. Opening does what launch does for
// the session and the intake: the store opened, its tasks listed and handed to the engine, the events followed.

#include "App/Schedule/ScheduledTaskControl.h"
#include "App/Seams/AddingProgressSide.h"
#include "App/Seams/AppEnvironment.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/FtpListSide.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Seams/UrlListSide.h"
#include "App/TaskList/ViewState.h"
#include "FakeDesktop.h"
#include "FakeTicks.h"
#include "HomeFixture.h"
#include "Model/Records/RVUrl.h"
#include "Platform/Value.h"
#include "RecordingEngine.h"
#include "ScriptedPrompt.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class CompletionActions;
class DeferredJobs;
class KavoTagger;
class KavoTasker;
class Scheduler;
class TargetFolders;
class TaskSession;
class TaskStore;
class TaskTagging;
class UrlIntake;
class UsageStatistics;
class VisibleTasks;

namespace Platform {
class ObjectContext;
}

namespace AppTests {

class SessionFixture : public HomeFixture, private ScheduledTaskControl {
protected:
    SessionFixture();
    ~SessionFixture() override;

    // Makes the session and the intake over `dialogs`, opens the store and starts them over it, with the store's
    // indexes built.
    void launch();
    // Ends the intake and the session, the tasks saved; a fixture whose dialogs go before this one's end calls it.
    void end();
    void saveTasks();
    // The task the intake's silent add gave, read back from the store; null when nothing was added.
    RVUrl::Ptr add(const Platform::Dictionary& params);
    size_t taskCount() const;

    KavoTasker& tasker() const;
    KavoTagger& tagger() const;
    TaskSession& session() const { return *_session; }
    VisibleTasks& visibleTasks() const { return *_visibleTasks; }
    UrlIntake& intake() const { return *_intake; }
    TargetFolders& targetFolders() const { return *_targetFolders; }
    CompletionActions& completion() const { return *_completion; }
    TaskTagging& tagging() const { return *_tagging; }
    UsageStatistics& statistics() const { return *_statistics; }
    Scheduler& scheduler() const { return *_scheduler; }
    ViewState& viewState() { return _viewState; }
    // The open store; none when it could not be opened.
    Platform::ObjectContext* storeContext();

    // A FakeEngine, held by its recording side so that this header stays clear of the engine's ACE headers.
    std::shared_ptr<RecordingEngine> engine;
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    // The desktop the completion actions reach, and the ticks of their countdown.
    std::shared_ptr<DesktopSide> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeTicks> ticks = std::make_shared<FakeTicks>();
    // Handles on the dialogs a test keeps, which outlive the session; empty ones are the stand-ins.
    DialogSides dialogs;

private:
    void make();
    std::vector<RVTask::Ptr> scheduledTasks() override;
    void startTask(uint32_t uid) override;
    void stopTask(uint32_t uid) override;
    bool isQuitting() const override { return false; }

    // What answers for the dialogs: none of them is asked here.
    NewTaskDialogSide _newTask;
    UrlListSide _urlList;
    FtpListSide _ftpList;
    AddingProgressSide _addingProgress;
    CredentialSide _credentials;
    AppEnvironment _environment;
    ViewState _viewState;
    // Declared in the order they are made over each other, so that each ends before what it refers to.
    std::unique_ptr<TaskStore> _store;
    std::unique_ptr<DeferredJobs> _jobs;
    std::unique_ptr<TargetFolders> _targetFolders;
    std::unique_ptr<VisibleTasks> _visibleTasks;
    std::unique_ptr<TaskTagging> _tagging;
    std::unique_ptr<CompletionActions> _completion;
    std::unique_ptr<UsageStatistics> _statistics;
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<TaskSession> _session;
    std::unique_ptr<UrlIntake> _intake;
};

} // namespace AppTests
