// Starting and stopping tasks on the fake engine: what each state asks of the engine, the restart question of
// finished tasks, the stop question of downloads that cannot resume, and the start and stop of all tasks.
#include "TaskControlFixture.h"

#include "App/Companions/Companions.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/PreferencesSide.h"
#include "App/Session/TaskSession.h"
#include "EveryTurn.h"
#include "FakeDesktop.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/LoopTurns.h"
#include "support/QtEventLoop.h"

#include <QtCore/QUrl>

#include <sstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::runLoopUntil;

class TaskControlTest : public SessionTaskControlFixture {
protected:
    // The engine tells that the download ended whole, eight bytes written.
    void completeDownload(const RVUrl::Ptr& task)
    {
        writePartial(*task, "8 bytes!");
        send(event(EventsHandling::JobCompletedNotification, task->uidValue(),
                   {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}}));
        ASSERT_EQ(task->stateValue(), TaskState::finished);
    }

    // `count` resumable tasks in `state`, each of a priority value after the one before.
    std::vector<RVUrl::Ptr> makeTasksInOrder(const std::string& prefix, size_t count, int state)
    {
        std::vector<RVUrl::Ptr> tasks;
        for (size_t i = 0; i < count; ++i) {
            tasks.push_back(makeTask(prefix + std::to_string(i) + ".bin", state));
            tasks.back()->setPriorityValue(uint32_t(i));
            tasks.back()->setIsSuportResumeValue(true);
        }
        return tasks;
    }

    // The engine calls of one kind, in order.
    std::vector<std::string> opsNamed(const std::string& name)
    {
        std::vector<std::string> named;
        for (const std::string& call : jobOps())
            if (call.rfind(name + " ", 0) == 0)
                named.push_back(call);
        return named;
    }
};

std::string op(const std::string& name, uint32_t uid)
{
    return name + " " + std::to_string(uid);
}

TEST_F(TaskControlTest, AStartDoesWhatTheTasksStateAsks)
{
    enum class Package { Present, Missing };
    struct Case {
        const char* name;
        int state;
        Package package;
        bool needReload;
        bool started;
        // The job operations, by name, in order.
        std::vector<std::string> ops;
    };
    const std::vector<Case> cases = {
        {"stopped", 6, Package::Present, false, true, {"StartJob"}},
        {"scheduled", 7, Package::Present, false, true, {"StartJob"}},
        {"failed", 11, Package::Present, false, true, {"StartJob"}},
        {"too many errors", 12, Package::Present, false, true, {"StartJob"}},
        {"edited while stopped: the job is made afresh",
         6,
         Package::Present,
         true,
         true,
         {"RemoveJob", "AddJob", "StartJob"}},
        {"without its package: the engine's job resumes", 11, Package::Missing, false, true, {"ResumeJob"}},
        {"queued", 5, Package::Present, false, false, {}},
        {"running", 2, Package::Present, false, false, {}},
        {"failed for good", 8, Package::Present, false, false, {}},
        {"restarting", 10, Package::Present, false, false, {}},
        {"new", 0, Package::Present, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", c.state);
        task->setIsDeletedTaskValue(true);
        task->setneedReloadTask(c.needReload);
        task->setDownloadMapValue({{100, 50}, {400, 24}});
        task->setSpeedLimitValue(7000);
        if (c.package == Package::Missing)
            removePackage(*task);
        engine->calls.clear();
        // A task marked deleted is found only in the store itself, not in the cached lists.
        tasker().setAllowCaching(false);

        EXPECT_EQ(session().singleTaskStart(task->uidValue()), c.started);
        std::vector<std::string> expected;
        for (const std::string& name : c.ops)
            expected.push_back(op(name, task->uidValue()));
        EXPECT_EQ(jobOps(), expected);
        EXPECT_EQ(task->stateValue(), c.state);
        if (c.started) {
            EXPECT_FALSE(task->isDeletedTaskValue());
            EXPECT_FALSE(task->needReloadTask());
            EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
        }
        if (c.needReload) {
            const DownloadEntity* added = engine->added(task->uidValue());
            ASSERT_TRUE(added);
            EXPECT_EQ(added->url, task->urlValue());
            ASSERT_EQ(added->downloadMap.size(), 2u);
            EXPECT_EQ(added->downloadMap[0].start, 100);
            EXPECT_EQ(added->downloadMap[1].length, 24);
            EXPECT_EQ(added->downloadLimit, 7000);
        }
        if (c.package == Package::Missing) {
            ASSERT_FALSE(engine->calls.empty());
            EXPECT_EQ(engine->calls.back().number, 1); // resumed, not merely activated
        }
        dropTask(task);
    }
    EXPECT_TRUE(prompt->asked.empty());
}

TEST_F(TaskControlTest, AStartTheEngineRefusesOrATaskThatIsNoUrlTaskIsNotStarted)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    engine->failing = {"StartJob"};
    EXPECT_FALSE(session().singleTaskStart(task));

    engine->failing.clear();
    task->setTypeValue(1);
    engine->calls.clear();
    EXPECT_FALSE(session().singleTaskStart(task));
    EXPECT_TRUE(jobOps().empty());
    EXPECT_FALSE(session().singleTaskStart(uint32_t(999999)));
}

// Three finished tasks selected together and started: the question comes with its "ApplyToAll" box, and
// the answer given with the box ticked holds for the rest of the batch.
TEST_F(TaskControlTest, TheRestartQuestionOfFinishedTasksAndItsAnswerForAll)
{
    struct Case {
        const char* name;
        std::vector<PromptAnswer> answers;
        size_t asked;
        bool restarted;
    };
    const std::vector<Case> cases = {
        {"cancel for all: asked once, none restarted", {{1001, true}}, 1, false},
        {"OK for all: asked once, all restarted", {{1000, true}}, 1, true},
        {"cancel each: asked for each", {{1001, false}, {1001, false}, {1001, false}}, 3, false},
        {"OK each: asked for each", {{1000, false}, {1000, false}, {1000, false}}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RVUrl::Ptr> tasks;
        for (const char* name : {"a.bin", "b.bin", "c.bin"})
            tasks.push_back(makeFinishedTask(name));
        std::vector<uint32_t> selected;
        for (const RVUrl::Ptr& task : tasks)
            selected.push_back(task->uidValue());
        viewState().setSelectedTasksUids(selected);
        prompt->asked.clear();
        prompt->answers.assign(c.answers.begin(), c.answers.end());
        engine->calls.clear();

        session().resetRestartQuestion();
        for (const RVUrl::Ptr& task : tasks)
            EXPECT_EQ(session().singleTaskStart(task), c.restarted);

        ASSERT_EQ(prompt->asked.size(), c.asked);
        EXPECT_EQ(prompt->asked[0].messageKey, "LinkInListMessageText3");
        EXPECT_EQ(prompt->asked[0].checkBoxKey, std::optional<std::string>("ApplyToAll"));
        EXPECT_NE(prompt->asked[0].informativeText.find(tasks[0]->urlValue()), std::string::npos);
        EXPECT_EQ(engine->callsOf("RestartJob").size(), c.restarted ? 3u : 0u);
        for (const RVUrl::Ptr& task : tasks) {
            EXPECT_EQ(task->stateValue(), c.restarted ? 5 : 9);
            EXPECT_TRUE(fs::exists(*task->targetFilePath()));
            dropTask(task);
            fs::remove(*task->targetFilePath());
        }
    }
}

// A question runs the loop while it shows: the download may end, or the task be deleted, in the instant after the
// answer and before the question returns. The answer acts on the task as it then stands: nothing is restarted,
// stopped or listed that is no longer there to be, and no stop waits for an answer the engine will never give.
TEST_F(TaskControlTest, AnAnswerActsOnTheTaskAsItStandsOnceTheQuestionEnds)
{
    const auto completes = [this](const RVUrl::Ptr& task) { completeDownload(task); };
    const auto deletes = [this](const RVUrl::Ptr& task) { session().deleteTask(task, false); };
    const auto stops = [this](const RVUrl::Ptr& task) { EXPECT_TRUE(session().singleTaskStop(task)); };
    const auto lists = [this](const RVUrl::Ptr& task) {
        task->setUrl("ftp://127.0.0.1/pub");
        task->parseURL(QUrl("ftp://127.0.0.1/pub"));
        send(event(EventsHandling::UpdateFtpFolderListNotification, task->uidValue(),
                   {{"fileList", EventsHandling::EngineArray{{{"filename", "a.bin"}, {"size", int64_t(10)}},
                                                             {{"filename", "b.bin"}, {"size", int64_t(10)}}}}}));
        EXPECT_TRUE(runLoopUntil([&] { return !session().addsListedFiles(); }));
    };
    struct Case {
        const char* name;
        int state;
        // Brings the question up; the first button answers it.
        std::function<void(const RVUrl::Ptr&)> ask;
        std::function<void(const RVUrl::Ptr&)> meanwhile;
        const char* operation;
        size_t calls;
    };
    const Case cases[] = {
        {"Stop, and the download ended meanwhile", TaskState::downloading, stops, completes, "StopJob", 0},
        {"Stop, and the task was deleted meanwhile (the delete's own stop only)", TaskState::downloading, stops,
         deletes, "StopJob", 1},
        {"download again, and the task was deleted meanwhile", TaskState::finished,
         [this](const RVUrl::Ptr& task) { EXPECT_FALSE(session().singleTaskStart(task)); }, deletes, "RestartJob", 0},
        {"download all of a listed folder, and the folder was deleted meanwhile", TaskState::downloading, lists,
         deletes, "AddJob", 0},
    };
    // The folder's question is not turned off.
    KavoSettingsSingleton::setShowsMessage(false, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = c.state == TaskState::finished ? makeFinishedTask("a.bin") : makeTask("a.bin", c.state);
        task->setIsSuportResumeValue(false);
        const uint32_t uid = task->uidValue();
        prompt->asked.clear();
        prompt->answers = {{PromptAnswer::firstButton, false}};
        prompt->onceAnswered = [&] { c.meanwhile(task); };
        engine->calls.clear();
        session().resetRestartQuestion();

        c.ask(task);
        EXPECT_EQ(prompt->asked.size(), 1u);
        EXPECT_EQ(engine->callsOf(c.operation).size(), c.calls);
        const std::vector<uint32_t>& stoppingJobs = session().stopingJobsArray();
        EXPECT_EQ(std::count(stoppingJobs.begin(), stoppingJobs.end(), uid), std::ptrdiff_t(c.calls));
        tasker().setAllowCaching(false);
        size_t listed = 0;
        for (const RVTask::Ptr& left : tasker().allTask())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(left))
                listed += url->urlValue().starts_with("ftp://127.0.0.1/pub/");
        EXPECT_EQ(listed, 0u);
        if (tasker().taskWithUID(uid))
            dropTask(task);
        session().removeStopingJob(uid);
    }
}

// A question about a task leaves the screen by itself once the task leaves what it asks about (the download ends,
// the task is deleted): it answers with its cancelling button and nothing acts. A change that leaves the question
// standing (the queued download starts, another download ends) does not take it away.
TEST_F(TaskControlTest, AQuestionIsWithdrawnOnceItsTaskLeavesWhatItAsksAbout)
{
    const auto completes = [this](const RVUrl::Ptr& task) { completeDownload(task); };
    const auto deletes = [this](const RVUrl::Ptr& task) { session().deleteTask(task, false); };
    const auto stops = [this](const RVUrl::Ptr& task) { return session().singleTaskStop(task); };
    const auto starts = [this](const RVUrl::Ptr& task) { return session().singleTaskStart(task); };
    // Whether any of the listed files became a task.
    const auto lists = [this](const RVUrl::Ptr& task) {
        task->setUrl("ftp://127.0.0.1/pub");
        task->parseURL(QUrl("ftp://127.0.0.1/pub"));
        send(event(EventsHandling::UpdateFtpFolderListNotification, task->uidValue(),
                   {{"fileList", EventsHandling::EngineArray{{{"filename", "a.bin"}, {"size", int64_t(10)}}}}}));
        EXPECT_TRUE(runLoopUntil([&] { return !session().addsListedFiles(); }));
        tasker().setAllowCaching(false);
        for (const RVTask::Ptr& left : tasker().allTask())
            if (const auto url = std::dynamic_pointer_cast<RVUrl>(left);
                url && url->urlValue() == "ftp://127.0.0.1/pub/a.bin")
                return true;
        return false;
    };
    struct Case {
        const char* name;
        int state;
        // The folder the download goes to; none: the Downloads folder.
        std::optional<fs::path> folder;
        std::function<bool(const RVUrl::Ptr&)> ask;
        std::function<void(const RVUrl::Ptr&)> meanwhile;
        bool withdrawn;
        bool result;
        // The engine's acts on the task's job, in order, separated by spaces.
        std::string operations;
    };
    const Case cases[] = {
        {"Stop, and the download ended", TaskState::downloading, std::nullopt, stops, completes, true, false, ""},
        {"Stop, and the task was deleted", TaskState::downloading, std::nullopt, stops, deletes, true, false,
         "StopJob DeleteJob"},
        {"Stop of a queued download, and the engine started it", TaskState::queued, std::nullopt, stops,
         [this](const RVUrl::Ptr& task) {
             send(event(EventsHandling::StartParentThreadNotification, task->uidValue()));
             ASSERT_EQ(task->stateValue(), TaskState::downloading);
         },
         false, true, "StopJob"},
        {"Stop, and another download ended", TaskState::downloading, std::nullopt, stops,
         [&](const RVUrl::Ptr&) {
             const RVUrl::Ptr other = makeTask("other.bin", TaskState::downloading);
             completes(other);
             dropTask(other);
         },
         false, true, "StopJob"},
        {"download again, and the task was deleted", TaskState::finished, std::nullopt, starts, deletes, true, false,
         "DeleteJob"},
        // Not even root writes here.
        {"start into a folder nobody may write in, and the task was deleted", TaskState::suspended, "/proc/sys", starts,
         deletes, true, false, "DeleteJob"},
        {"download all of a listed folder, and the folder was deleted", TaskState::downloading, std::nullopt, lists,
         deletes, true, false, "DeleteJob"},
    };
    // The folder's question is not turned off.
    KavoSettingsSingleton::setShowsMessage(false, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = c.state == TaskState::finished ? makeFinishedTask("a.bin") : makeTask("a.bin", c.state);
        if (c.folder)
            task->setDecodedTargetFilePath((*c.folder / "a.bin").string());
        task->setIsSuportResumeValue(false);
        const uint32_t uid = task->uidValue();
        prompt->asked.clear();
        prompt->withdrawn = 0;
        prompt->answers = {{PromptAnswer::firstButton, false}};
        prompt->whileAsked = [&] { c.meanwhile(task); };
        engine->calls.clear();
        session().resetRestartQuestion();

        EXPECT_EQ(c.ask(task), c.result);
        EXPECT_EQ(prompt->asked.size(), 1u);
        EXPECT_EQ(prompt->withdrawn, c.withdrawn ? 1u : 0u);
        // A withdrawn question took no answer: the user gave none.
        EXPECT_EQ(prompt->answers.size(), c.withdrawn ? 1u : 0u);
        std::vector<std::string> expected;
        std::istringstream names(c.operations);
        for (std::string name; names >> name;)
            expected.push_back(op(name, uid));
        // The order of the list is renumbered when a download ends: no act on a job.
        std::vector<std::string> acts = jobOps();
        std::erase_if(acts, [](const std::string& act) { return act.starts_with("UpdateJobPriority"); });
        EXPECT_EQ(acts, expected);
        EXPECT_TRUE(scriptedWindows->folderAskedFor.empty());
        prompt->answers.clear();
        if (tasker().taskWithUID(uid))
            dropTask(task);
        session().removeStopingJob(uid);
    }
}

TEST_F(TaskControlTest, AFinishedTaskRestartsFromZero)
{
    struct Case {
        const char* name;
        bool fileKept;
        bool suspended;
        size_t asked;
        std::string op;
    };
    const std::vector<Case> cases = {
        {"confirmed", true, false, 1, "RestartJob"},
        {"its file is gone: nothing to ask", false, false, 0, "RestartJob"},
        {"a suspended job goes on from its own state", false, true, 0, "StartJob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeFinishedTask("file.bin", "0123456789");
        if (!c.fileKept)
            fs::remove(*task->targetFilePath());
        task->setIsSuspendedValue(c.suspended);
        viewState().setSelectedTasksUids({task->uidValue()});
        prompt->asked.clear();
        prompt->answers = {{1000, false}};
        engine->calls.clear();

        session().resetRestartQuestion();
        EXPECT_TRUE(session().singleTaskStart(task));
        ASSERT_EQ(prompt->asked.size(), c.asked);
        if (c.asked > 0) {
            EXPECT_EQ(prompt->asked[0].checkBoxKey, std::nullopt); // one task selected
        }
        // The task leaves the finished group, so it is renumbered before its job starts.
        EXPECT_EQ(jobOps(),
                  (std::vector<std::string>{op("UpdateJobPriority", task->uidValue()), op(c.op, task->uidValue())}));
        if (c.op == "RestartJob") {
            const DownloadEntity& entity = engine->calls.back().entity;
            EXPECT_EQ(entity.fileSize, 0);
            EXPECT_TRUE(entity.downloadMap.empty());
            EXPECT_EQ(entity.targetPath, (fs::path(task->wrapperPath()) / "file.bin").string());
        }
        EXPECT_EQ(task->stateValue(), 5);
        EXPECT_EQ(task->loadedSizeValue(), 0);
        EXPECT_EQ(task->fileSize().toInt64(), 0);
        EXPECT_EQ(task->completeTime(), std::nullopt);
        EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
        dropTask(task);
        fs::remove(downloads() / "file.bin");
    }
}

// Before any start request has asked the question anew, a finished task is not confirmed: it stays finished
// rather than wait without a job.
TEST_F(TaskControlTest, AFinishedTaskWithoutAConfirmationStaysFinished)
{
    const RVUrl::Ptr task = makeFinishedTask("file.bin");
    EXPECT_FALSE(session().singleTaskStart(task));
    EXPECT_EQ(task->stateValue(), 9);
    EXPECT_TRUE(jobOps().empty());
    EXPECT_TRUE(prompt->asked.empty());

    // The row's start button asks anew.
    prompt->answers = {{1000, false}};
    session().TaskStart(task->uidValue());
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"LinkInListMessageText3"});
    EXPECT_EQ(task->stateValue(), 5);
    EXPECT_EQ(jobOps(), (std::vector<std::string>{op("UpdateJobPriority", task->uidValue()),
                                                  op("RestartJob", task->uidValue())}));
}

TEST_F(TaskControlTest, AStopActsOnRunningQueuedAndFailedTasks)
{
    struct Case {
        const char* name;
        int state;
        bool stopped;
        int stateAfter; // a running job's state comes from the engine's event
    };
    const std::vector<Case> cases = {
        {"queued: stopped at once", 5, true, 6},
        {"running: the engine reports it", 2, true, 2},
        {"failed", 11, true, 11},
        {"stopped already", 6, false, 6},
        {"finished", 9, false, 9},
        {"scheduled", 7, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", c.state);
        task->setIsSuportResumeValue(true);
        engine->calls.clear();
        scriptedWindows->refreshed.clear();

        EXPECT_TRUE(session().singleTaskStop(task));
        EXPECT_EQ(jobOps(),
                  c.stopped ? std::vector<std::string>{op("StopJob", task->uidValue())} : std::vector<std::string>{});
        EXPECT_EQ(task->stateValue(), c.stateAfter);
        EXPECT_EQ(task->isStarttedStop(), c.stopped);
        EXPECT_EQ(task->isSuspendedValue(), c.state == 5);
        EXPECT_EQ(scriptedWindows->refreshed,
                  c.stopped ? std::vector<uint32_t>{task->uidValue()} : std::vector<uint32_t>{});
        dropTask(task);
    }
    EXPECT_TRUE(prompt->asked.empty());
}

TEST_F(TaskControlTest, ADownloadThatCannotResumeStopsOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* name;
        std::function<void(const RVUrl::Ptr&)> stop;
        std::optional<PromptAnswer> answer;
        bool asked;
        bool stopped;
    };
    const std::vector<Case> cases = {
        {"kept running", [this](const RVUrl::Ptr& task) { EXPECT_FALSE(session().singleTaskStop(task)); },
         PromptAnswer{1001, false}, true, false},
        {"stopped", [this](const RVUrl::Ptr& task) { EXPECT_TRUE(session().singleTaskStop(task)); },
         PromptAnswer{1000, false}, true, true},
        {"all tasks stop without a question", [this](const RVUrl::Ptr&) { session().stopAllTasksHandler(); },
         std::nullopt, false, true},
        {"a deleted task stops without a question",
         [this](const RVUrl::Ptr& task) { session().deleteTask(task, false); }, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 2);
        task->setIsSuportResumeValue(false);
        prompt->asked.clear();
        if (c.answer)
            prompt->answers = {*c.answer};
        engine->calls.clear();

        c.stop(task);
        EXPECT_EQ(prompt->messageKeys(),
                  c.asked ? std::vector<std::string>{"msgWantStop"} : std::vector<std::string>{});
        EXPECT_EQ(engine->callsOf("StopJob").size(), c.stopped ? 1u : 0u);
        EXPECT_EQ(task->isStarttedStop(), c.stopped);
        dropTask(task);
    }
}

TEST_F(TaskControlTest, AStoppedRunningTaskWaitsForTheEnginesEvent)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    task->setIsSuportResumeValue(true);
    session().singleTaskStop(task->uidValue());
    EXPECT_EQ(session().stopingJobsArray(), std::vector<uint32_t>{task->uidValue()});
    EXPECT_EQ(task->stateValue(), 2);

    send(event(EventsHandling::JobStoppedNotification, task->uidValue()));
    EXPECT_EQ(task->stateValue(), 6);
    EXPECT_TRUE(session().stopingJobsArray().empty());
}

TEST_F(TaskControlTest, OnlyAStopTheEngineAnswersIsRemembered)
{
    const struct {
        const char* name;
        std::function<void(const RVUrl::Ptr&)> stop;
    } stops[] = {
        {"the row's stop button", [this](const RVUrl::Ptr& task) { session().singleTaskStop(task->uidValue()); }},
        {"the scheduler with nothing to do",
         [this](const RVUrl::Ptr& task) { scheduler().processScheduledTasks({task}, -2, false); }},
        {"all tasks", [this](const RVUrl::Ptr&) { session().stopAllTasksHandler(); }},
    };
    // A running task whose stop the engine refuses (its job is gone) has no answer coming either.
    const struct {
        int state;
        bool refused;
    } tasks[] = {{6, false}, {7, false}, {9, false}, {2, false}, {2, true}};
    KavoSettingsSingleton::sharedSettingsDictionary()[std::string(kSchedulerEnabledKey)] = true;
    for (const auto& s : stops) {
        for (const auto& [state, refused] : tasks) {
            SCOPED_TRACE(std::string(s.name) + ", state " + std::to_string(state) + (refused ? ", refused" : ""));
            const RVUrl::Ptr task = makeTask("file.bin", state);
            task->setIsSuportResumeValue(true);
            session().clearStopingJobs();
            engine->calls.clear();
            engine->failing = refused ? std::set<std::string>{"StopJob"} : std::set<std::string>{};

            s.stop(task);
            engine->failing.clear();
            const bool answered = state == 2 && !refused;
            EXPECT_EQ(engine->callsOf("StopJob").size(), state == 2 ? 1u : 0u);
            EXPECT_EQ(session().stopingJobsArray(),
                      answered ? std::vector<uint32_t>{task->uidValue()} : std::vector<uint32_t>{});

            // Started later, its real failure is shown as one.
            if (!answered) {
                task->setStateValue(2);
                send(event(EventsHandling::ThreadCriticalErrorNotification, task->uidValue(),
                           {{"status", int32_t(4)}, {"errcode", int64_t(0)}}));
                EXPECT_EQ(task->stateValue(), 11);
                ASSERT_FALSE(task->downloadLog().empty());
                EXPECT_EQ(task->downloadLog().back().type(), TaskLogTexts::CriticalError);
            }
            dropTask(task);
        }
    }
}

// Start all and Stop all, from the menu and the tray or from the browser agent (its notifications, or its launch
// argument, which only starts): every unfinished task starts by priority, in a later pass. Stop all stops the waiting
// downloads before the running ones: a running one stopped first would let the engine start a waiting one in its place,
// only for it to be stopped next.
TEST_F(TaskControlTest, AllTasksStartByPriorityAndStopInALaterPassTheWaitingFirst)
{
    const RVUrl::Ptr second = makeTask("second.bin", 6);
    const RVUrl::Ptr first = makeTask("first.bin", 11);
    const RVUrl::Ptr finished = makeFinishedTask("finished.bin");
    const RVUrl::Ptr queued = makeTask("queued.bin", 5);
    second->setPriorityValue(2);
    first->setPriorityValue(1);
    queued->setPriorityValue(3);
    for (const RVUrl::Ptr& task : {first, second, queued})
        task->setIsSuportResumeValue(true);
    // The browser agent's side, over the session as the application makes it.
    FakeDesktop desktop;
    PreferencesSide preferences;
    Companions companions(desktop, preferences, statistics(), session(), scheduler(), supportFolder());
    const struct {
        const char* name;
        std::function<void()> startAll;
        std::function<void()> stopAll;
    } routes[] = {
        {"the menu and the tray", [&] { session().startAllTasks(); }, [&] { session().stopAllTasks(); }},
        {"the browser agent's notification",
         [&] { companions.distributedNotification("StartAllTasksAgentNotification"); },
         [&] { companions.distributedNotification("StopAllTasksAgentNotification"); }},
        {"the browser agent's launch argument",
         [&] { companions.startWithAgentArgument("StartAllTasksAgentNotification"); }, nullptr},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        second->setStateValue(6);
        first->setStateValue(11);
        queued->setStateValue(5);
        engine->calls.clear();

        route.startAll();
        EXPECT_TRUE(jobOps().empty());
        drainEvents();
        EXPECT_EQ(jobOps(),
                  (std::vector<std::string>{op("StartJob", first->uidValue()), op("StartJob", second->uidValue())}));

        if (!route.stopAll)
            continue;
        engine->calls.clear();
        first->setStateValue(2);
        second->setStateValue(6);
        queued->setStateValue(5);
        route.stopAll();
        EXPECT_TRUE(jobOps().empty());
        drainEvents();
        EXPECT_EQ(jobOps(),
                  (std::vector<std::string>{op("StopJob", queued->uidValue()), op("StopJob", first->uidValue())}));
        EXPECT_EQ(queued->stateValue(), 6);
        EXPECT_EQ(finished->stateValue(), 9);
    }
}

TEST_F(TaskControlTest, FailedTasksStartAgainByPriority)
{
    const RVUrl::Ptr failed = makeTask("failed.bin", 11);
    const RVUrl::Ptr tooMany = makeTask("too-many.bin", 12);
    const RVUrl::Ptr failedForGood = makeTask("for-good.bin", 8);
    const RVUrl::Ptr stopped = makeTask("stopped.bin", 6);
    failed->setPriorityValue(5);
    tooMany->setPriorityValue(4);
    engine->calls.clear();

    session().restartFailedTasks();
    EXPECT_EQ(jobOps(),
              (std::vector<std::string>{op("StartJob", tooMany->uidValue()), op("StartJob", failed->uidValue())}));
    EXPECT_EQ(failedForGood->stateValue(), 8);
    EXPECT_EQ(stopped->stateValue(), 6);
}

// Many tasks start a slice a pass, by priority, the loop turning between, whether a person, a list or a launch
// starts them: a task stopped before its turn is not started, nor is any by a Stop all.
TEST_F(TaskControlTest, ManyTasksStartASliceAPassInOrderAndAStopBeforeTheirTurnHolds)
{
    constexpr size_t count = 600;
    const std::vector<RVUrl::Ptr> tasks = makeTasksInOrder("many-", count, 11);
    const std::vector<uint32_t> uids = uidsOf(tasks);
    const auto starts = [&] { return opsNamed("StartJob"); };
    const struct {
        const char* name;
        std::function<void()> start;
    } routes[] = {
        {"Start all", [&] { session().startAllTasksHandler(); }},
        {"the failed tasks again", [&] { session().restartFailedTasks(); }},
        {"the tasks of a list added to start", [&] { session().startTasks(uids); }},
        {"the downloads a quit stopped, again at launch",
         [&] {
             for (const RVUrl::Ptr& task : tasks) {
                 task->setStateValue(TaskState::suspended);
                 task->setIsSuspendedValue(false);
             }
             // The store's lists as a launch makes them, after the tasks above.
             tasker().setAllowCaching(false);
             session().autoStartResumedTasks();
         }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        for (const RVUrl::Ptr& task : tasks)
            task->setStateValue(11);
        engine->calls.clear();
        route.start();
        const size_t firstSlice = starts().size();
        EXPECT_GT(firstSlice, 0u);
        EXPECT_LT(firstSlice, count) << "every task started in one pass";
        session().singleTaskStop(tasks.back());
        ASSERT_TRUE(runLoopUntil([&] { return starts().size() == count - 1; }));
        drainEvents();
        std::vector<std::string> expected;
        for (size_t i = 0; i + 1 < count; ++i)
            expected.push_back(op("StartJob", uids[i]));
        EXPECT_EQ(starts(), expected);
    }

    SCOPED_TRACE("Stop all before their turn");
    for (const RVUrl::Ptr& task : tasks)
        task->setStateValue(11);
    engine->calls.clear();
    session().startTasks(uids);
    const size_t firstSlice = starts().size();
    session().stopAllTasksHandler();
    drainEvents();
    EXPECT_EQ(starts().size(), firstSlice);
}

// The slices after the first of a start or a stop of many tasks leave a turn of the loop that another long work took
// (the engine events' pump, the intake's adds) to it, and go on in the next.
TEST_F(TaskControlTest, StartAndStopSlicesLeaveATurnAnotherLongWorkTookToIt)
{
    constexpr size_t count = 600;
    const std::vector<RVUrl::Ptr> tasks = makeTasksInOrder("turns-", count, 11);
    const std::vector<uint32_t> uids = uidsOf(tasks);
    std::set<uint64_t> changed;
    QObject context;
    QObject::connect(&session(), &TaskSession::taskChanged, &context,
                     [&](uint32_t) { changed.insert(Platform::LoopTurns::current()); });
    const struct {
        const char* name;
        int stateBefore;
        std::function<void()> run;
        std::function<bool()> done;
    } routes[] = {
        {"the tasks of a list added to start", 11, [&] { session().startTasks(uids); },
         [&] { return opsNamed("StartJob").size() == count; }},
        {"Stop all", TaskState::queued, [&] { session().stopAllTasksHandler(); },
         [&] {
             return std::ranges::all_of(tasks,
                                        [](const RVUrl::Ptr& task) { return task->stateValue() != TaskState::queued; });
         }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        for (const RVUrl::Ptr& task : tasks)
            task->setStateValue(route.stateBefore);
        engine->calls.clear();
        changed.clear();
        EveryTurn other;
        const uint64_t firstSlice = Platform::LoopTurns::current();
        route.run();
        ASSERT_TRUE(runLoopUntil(route.done));
        other.stop();
        changed.erase(firstSlice);
        EXPECT_FALSE(changed.empty());
        EXPECT_FALSE(other.ran.empty());
        for (const uint64_t turn : changed)
            EXPECT_FALSE(other.ran.contains(turn)) << "turn " << turn;
    }
}

// Stop all over many tasks stops a slice a pass, the loop turning between: the waiting tasks first, by priority,
// then the running ones. A task asked to start meanwhile is left be, and a quit before the end stores every task
// it has not reached as stopped, as the next launch would otherwise start them again.
TEST_F(TaskControlTest, StopAllOverManyTasksStopsASliceAPassTheWaitingFirstAndLeavesAStartAskedSince)
{
    constexpr size_t count = 600;
    const std::vector<RVUrl::Ptr> tasks = makeTasksInOrder("stop-", count, TaskState::queued);
    // The two of the highest priority run.
    const auto reset = [&] {
        for (size_t i = 0; i < count; ++i) {
            tasks[i]->setStateValue(i < 2 ? TaskState::downloading : TaskState::queued);
            tasks[i]->setIsSuspendedValue(false);
        }
        engine->calls.clear();
    };
    const auto stops = [&] { return opsNamed("StopJob"); };

    SCOPED_TRACE("to the end");
    reset();
    session().stopAllTasksHandler();
    const size_t firstSlice = stops().size();
    EXPECT_GT(firstSlice, 0u);
    EXPECT_LT(firstSlice, count) << "every task stopped in one pass";
    // Every waiting task not reached yet is asked to start, the last first: more than a slice, so that the stops'
    // next slice reaches some before their start's turn.
    std::vector<uint32_t> starting;
    for (size_t i = count; i-- > 2 + firstSlice;)
        starting.push_back(tasks[i]->uidValue());
    session().startTasks(starting);
    ASSERT_TRUE(runLoopUntil([&] { return stops().size() == firstSlice + 2; }));
    drainEvents();
    std::vector<std::string> expected;
    for (size_t i = 2; i < 2 + firstSlice; ++i)
        expected.push_back(op("StopJob", tasks[i]->uidValue()));
    for (size_t i = 0; i < 2; ++i)
        expected.push_back(op("StopJob", tasks[i]->uidValue()));
    EXPECT_EQ(stops(), expected);
    for (size_t i = 2 + firstSlice; i < count; ++i)
        EXPECT_NE(tasks[i]->stateValue(), TaskState::suspended) << i;

    SCOPED_TRACE("quit after the first slice");
    reset();
    session().stopAllTasksHandler();
    ASSERT_LT(stops().size(), count);
    session().keepUnansweredStops();
    for (const RVUrl::Ptr& task : tasks) {
        EXPECT_EQ(task->stateValue(), TaskState::suspended) << task->uidValue();
        EXPECT_TRUE(task->isSuspendedValue()) << task->uidValue();
    }
    const size_t stoppedAtQuit = stops().size();
    drainEvents();
    EXPECT_EQ(stops().size(), stoppedAtQuit) << "the stops went on after the quit";
}

} // namespace
} // namespace AppTests
