// The edit dialog's answer: what the edited task becomes and what its engine job is told, by the task's state and
// the start type the user chose; a new address or new credentials are never left behind in a stale job.
#include "EventsFixture.h"
#include "IntakeFixture.h"

#include "App/Session/TaskSession.h"

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using Platform::Dictionary;

// The start types as the dialog sends them under "startType".
constexpr int manually = 0;
constexpr int immediately = 1;
constexpr int scheduled = 2;

// Gives an empty string when the file cannot be opened, so comparing with a non-empty text also
// shows that the file exists.
std::string readFileOrEmpty(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs edits through a real session against an engine that records its calls and dialogs that are
// scripted. A test makes a task, takes the dialog's unchanged answer, alters the keys it is about
// and hands the answer to the session.
class EditTest : public SessionEventsFixture {
protected:
    // The session ends before the dialogs it was given.
    ~EditTest() override { end(); }
    EditTest() { dialogs = DialogSides::of(*scriptedDialogs); }

    // A task with credentials and two connections, in the state, held or not.
    RVUrl::Ptr editedTask(const std::string& name, int state, bool suspended = false, bool isScheduled = false)
    {
        const RVUrl::Ptr task = makeTask(name, state);
        task->setIsSuspendedValue(suspended);
        task->setIsScheduledValue(isScheduled);
        task->setUseAuthorizationValue(true);
        task->setUserName("user");
        task->setPassword("old");
        task->setThreadsCountValue(2);
        // Saved before the edit, so that the edit starts from a stored task and the later check
        // for unsaved changes is about the edit.
        session().SaveTasks();
        return task;
    }

    // What the dialog answers for the task when the user changes nothing but the start type.
    static Dictionary unchanged(RVUrl& task, int startType)
    {
        // The full set of fields, filled from the task itself, so a test that alters one key makes
        // exactly one change. Texts the task does not have are sent as empty ones.
        return {{"uid", task.uidValue()},
                {"type", 0},
                {"startType", startType},
                {"URL", task.urlValue()},
                {"comment", task.comment().value_or("")},
                {"threadsCount", task.threadsCountValue()},
                {"fileName", task.targetFileName()},
                {"useAuthorization", task.useAuthorizationValue()},
                {"userName", task.userName().value_or("")},
                {"userPassword", task.getPassword().value_or("")}};
    }

    // The engine operations the edit called, by name, in order.
    std::string engineOps() const
    {
        std::string ops;
        for (const RecordingEngine::Call& call : engine->calls)
            ops += (ops.empty() ? "" : " ") + call.op;
        return ops;
    }

    // Set up before the constructor's body, which takes the sides from it. As a member of this
    // class it goes before the base fixture does, so the destructor has to end the session first
    // or the session would be left with pointers to a dead object.
    std::shared_ptr<ScriptedDialogs> scriptedDialogs = std::make_shared<ScriptedDialogs>();
};

// Each row is a task in some state, one change and one start type, with the exact engine calls
// they must lead to.
TEST_F(EditTest, AnEditReachesTheJobAsTheTasksStateAndTheStartTypeAsk)
{
    using Change = std::function<void(Dictionary&)>;
    const Change nothing = [](Dictionary&) {};
    const Change connections = [](Dictionary& p) { p["threadsCount"] = 5; };
    // Differs from the "old" that editedTask sets, so it counts as new credentials.
    const Change password = [](Dictionary& p) { p["userPassword"] = "new"; };
    // Only the folder in the address changes; the last part stays file.bin, so no rename gets
    // mixed into the case.
    const Change address = [](Dictionary& p) { p["URL"] = "http://127.0.0.1/moved/file.bin"; };
    struct Case {
        const char* title;
        int state;
        bool suspended;
        Change change;
        int startType;
        std::string ops; // the engine operations, in order
        // The edit changes the state only when it stops a running task: 2 becomes 6 for a manual
        // start and 7 for a scheduled one. A task that is started keeps its old state here, for
        // instance 6 after StartJob.
        int stateAfter;
        bool suspendedAfter;
        // Also true where the job was already replaced during the edit, so it does not mean that
        // nothing has been rebuilt yet.
        bool rebuiltAtNextStart;
    };
    // New credentials or a new address make the difference. With an immediate start the old job is
    // removed and a new one added before it is started; with a manual start the old job only gets
    // its thread limit, and the flag leaves the rebuild to the next start. A change of connections
    // alone needs no new job.
    const std::vector<Case> cases = {
        {"a running task's connections change at once; the job goes on", 2, false, connections, immediately,
         "SetJobThreadLimit", 2, false, false},
        {"a running task set to start manually stops", 2, false, nothing, manually,
         "SetJobThreadLimit SetJobThreadLimit StopJob", 6, true, false},
        {"a running task set to its schedule stops", 2, false, nothing, scheduled,
         "SetJobThreadLimit SetJobThreadLimit StopJob", 7, false, false},
        {"a stopped task set to start immediately starts", 6, true, nothing, immediately, "SetJobThreadLimit StartJob",
         6, false, false},
        {"a stopped task's new credentials, immediately: rebuilt and started", 6, true, password, immediately,
         "RemoveJob AddJob StartJob StartJob", 6, false, true},
        {"a stopped task's new credentials, manually: its next start rebuilds", 6, true, password, manually,
         "SetJobThreadLimit", 6, true, true},
        {"a queued task set to start manually stays queued, held", 5, false, connections, manually, "SetJobThreadLimit",
         5, true, false},
        {"a task stopped on its own gets a new address: its next start rebuilds", 6, false, address, manually,
         "SetJobThreadLimit", 6, true, true},
        {"a failed task's new credentials, immediately: rebuilt and started", 8, false, password, immediately,
         "RemoveJob AddJob StartJob", 8, false, true},
        {"a held task gets a new address, manually: its next start rebuilds", 6, true, address, manually,
         "SetJobThreadLimit", 6, true, true},
        {"a task failed with a resumable error gets a new address: a new job fetches it", 11, false, address,
         immediately, "RemoveJob AddJob StartJob", 11, false, true},
        {"a finished task only takes the connection count", 9, false, connections, immediately, "", 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RVUrl::Ptr task = editedTask("file.bin", c.state, c.suspended);
        Dictionary params = unchanged(*task, c.startType);
        c.change(params);
        // Making the task may have called the engine as well; from here on the list holds only
        // what the edit does.
        engine->calls.clear();

        session().editTaskURLComplitedWithDictionary(params);
        EXPECT_EQ(engineOps(), c.ops);
        EXPECT_EQ(task->stateValue(), c.stateAfter);
        EXPECT_EQ(task->isSuspendedValue(), c.suspendedAfter);
        // The schedule flag follows the chosen start type alone, whatever state the task was in.
        EXPECT_EQ(task->isScheduledValue(), c.startType == scheduled);
        EXPECT_EQ(task->needReloadTask(), c.rebuiltAtNextStart);
        // Holds for the finished task too, though its engine job is told nothing.
        EXPECT_EQ(task->threadsCountValue(), Platform::lookup(params, "threadsCount").toUInt64());
        // The names compared above do not show the arguments: each call must be for this task, and
        // each limit must already be the new count, also where it is sent twice.
        for (const RecordingEngine::Call& call : engine->calls) {
            EXPECT_EQ(call.job, task->uidValue());
            if (call.op == "SetJobThreadLimit") {
                EXPECT_EQ(call.number, task->threadsCountValue());
            }
        }
        // A rebuilt job holds what the edit gave.
        if (const DownloadEntity* added = engine->added(task->uidValue())) {
            // Compared with the task after the edit, so a job built before the new values were
            // stored would be caught.
            EXPECT_EQ(added->url, task->urlValue());
            EXPECT_EQ(added->user, "user");
            EXPECT_EQ(added->password, task->getPassword().value_or(""));
        }
        EXPECT_EQ(task->getPassword(), Platform::lookup(params, "userPassword").toString());
        EXPECT_FALSE(storeContext()->hasChanges());
        // The next case makes a task with the same name, so this one has to go first.
        dropTask(task);
    }
}

// An address typed or pasted into the dialog is kept as a new task keeps it, whatever the task's state.
TEST_F(EditTest, AnEditedAddressIsStoredAsANewTasksIs)
{
    const std::vector<std::pair<const char*, int>> states = {
        {"held", 6}, {"running", 2}, {"failed with a resumable error", 11}};
    for (const auto& [title, state] : states) {
        SCOPED_TRACE(title);
        // Only the stopped task is held; the running and the failed one are not.
        const RVUrl::Ptr task = editedTask("file.bin", state, state == 6);
        Dictionary params = unchanged(*task, immediately);
        // A space in front, one inside and a line break at the end, as pasted text may have. The
        // ends are trimmed and the inner space becomes %20.
        params["URL"] = " http://127.0.0.1/new file.bin\n";
        engine->calls.clear();

        session().editTaskURLComplitedWithDictionary(params);
        EXPECT_EQ(task->url(), "http://127.0.0.1/new%20file.bin");
        // The last part of the address is stored apart from it and has to follow the change in the
        // same encoded form.
        EXPECT_EQ(task->object(), "new%20file.bin");
        // Not all the states have to replace the job during the edit, but where one is added it
        // must get the cleaned address and not the typed text.
        if (const DownloadEntity* added = engine->added(task->uidValue())) {
            EXPECT_EQ(added->url, "http://127.0.0.1/new%20file.bin");
        }
        // The same address again is no change.
        engine->calls.clear();
        // The stored form of the address typed before. If the comparison used the raw text, this
        // would look like a change and the job would be replaced for nothing.
        params["URL"] = "http://127.0.0.1/new%20file.bin";
        session().editTaskURLComplitedWithDictionary(params);
        EXPECT_EQ(engine->added(task->uidValue()), nullptr);
        dropTask(task);
    }
}

// The new name is kept as the redirect file, the same field that holds a server's name, and the
// target path stays as it is until the download lands.
TEST_F(EditTest, ARenamedFileLandsUnderAFreeSafeNameInItsFolder)
{
    std::ofstream(downloads() / "taken.pdf") << "the user's";
    struct Case {
        const char* title;
        // Decides whether there is a rename at all. In the last two rows newName says other.bin,
        // but the name field is the file's own or missing, so nothing changes.
        std::optional<std::string> fileName; // what the name field says; none: the dialog sent no name
        std::string newName;
        // The name the file is to land under; none means that the task keeps its own.
        std::optional<std::string> redirectFile;
    };
    // Folders are cut off, so "../../up.pdf" cannot lead out of the downloads folder and becomes
    // up.pdf. Of ".." nothing is left to use, so no name is set. The number for a taken name goes
    // before the extension, as in taken.1.pdf.
    const std::vector<Case> cases = {
        {"a new name", "report.pdf", "report.pdf", "report.pdf"},
        {"a name with folders keeps its last part", "../../up.pdf", "../../up.pdf", "up.pdf"},
        {"a name taken in the folder is numbered", "taken.pdf", "taken.pdf", "taken.1.pdf"},
        {"nothing usable: the address's name", "..", "..", std::nullopt},
        {"the file's own name changes nothing", "file.bin", "other.bin", std::nullopt},
        {"no name field changes nothing", std::nullopt, "other.bin", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RVUrl::Ptr task = editedTask("file.bin", 6, true);
        Dictionary params = unchanged(*task, manually);
        // The unchanged answer already has the current file name in it. It is taken out so that
        // the last row can really send none.
        params.erase("fileName");
        if (c.fileName)
            params["fileName"] = *c.fileName;
        params["newName"] = c.newName;

        session().editTaskURLComplitedWithDictionary(params);
        EXPECT_EQ(task->redirectFile(), c.redirectFile);
        EXPECT_EQ(task->targetFilePath(), (downloads() / "file.bin").string());
        // A rename to a taken name must leave the file already there alone, at the time of the
        // edit too.
        EXPECT_EQ(readFileOrEmpty(downloads() / "taken.pdf"), "the user's");
        dropTask(task);
    }
}

// Three edits of one task: a login cookie is set, sent again unchanged, and then cleared. Each
// must show in the task, its job and its package.
TEST_F(EditTest, AnotherLoginCookieGoesToANewJobAndAClearedOneLeavesThePackage)
{
    const RVUrl::Ptr task = editedTask("file.bin", 6, true);
    // An immediate start, so that a changed cookie replaces the job during the edit and not at
    // some later start.
    Dictionary params = unchanged(*task, immediately);
    params["cookie"] = "session=abc";
    params["uidCookie"] = "7";
    session().editTaskURLComplitedWithDictionary(params);
    const DownloadEntity* added = engine->added(task->uidValue());
    // Stops the test here if no job was added, because the next line reads from it.
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->cookies, std::vector<std::string>{"session=abc"});
    EXPECT_TRUE(task->needReloadTask());
    // The package has its own copy of the cookie, which has to agree with the one given to the
    // job.
    EXPECT_EQ(TaskWrapper(task->wrapperPath()).readCookies(), "session=abc");

    // The same login cookie again: the job stays as it is.
    engine->calls.clear();
    // The same answer as before, cookie included, so nothing differs from what the task already
    // has.
    session().editTaskURLComplitedWithDictionary(params);
    EXPECT_EQ(engine->added(task->uidValue()), nullptr);

    // Without a login cookie the task sends none, in this run and after the next launch.
    params.erase("cookie");
    // The cookie and its id go together; both keys are missing from the answer when no login
    // cookie is chosen.
    params.erase("uidCookie");
    session().editTaskURLComplitedWithDictionary(params);
    EXPECT_EQ(task->cookies(), std::nullopt);
    EXPECT_EQ(task->uidCookie(), std::nullopt);
    // A cookie left in the package would come back when the task is next loaded from there.
    EXPECT_EQ(TaskWrapper(task->wrapperPath()).readCookies(), std::nullopt);
}

// The edit's calls reach the session on any thread and are handled in a later pass of the main loop.
TEST_F(EditTest, TheDialogOpensOnATaskAndItsAnswerIsAppliedInALaterPass)
{
    const RVUrl::Ptr task = editedTask("file.bin", 6, true);
    const uint32_t uid = task->uidValue();
    // Joins the thread before it returns, so the call is over by the time of the next check. If
    // its effect is not visible then, the work was only queued.
    const auto fromAnotherThread = [](const std::function<void()>& call) { std::thread(call).join(); };

    fromAnotherThread([&] { session().editTask(uid); });
    EXPECT_TRUE(scriptedDialogs->edited.empty());
    // Runs the queued work on the main thread; the dialog may open only now.
    drainEvents();
    EXPECT_EQ(scriptedDialogs->edited, std::vector<uint32_t>{uid});
    // Not while the dialog is open on another task.
    scriptedDialogs->dialogOpen = true;
    fromAnotherThread([&] { session().editTask(uid); });
    drainEvents();
    // Still the one entry from before: a request made while the dialog is open is dropped and does
    // not open it a second time.
    EXPECT_EQ(scriptedDialogs->edited, std::vector<uint32_t>{uid});

    Dictionary params = unchanged(*task, manually);
    params["comment"] = "edited";
    fromAnotherThread([&] { session().editTaskComplited(params); });
    // The answer has been handed over but not applied, since the main loop has not run yet.
    EXPECT_NE(task->comment(), "edited");
    drainEvents();
    EXPECT_EQ(task->comment(), "edited");
    // Cancel sends nothing to apply.
    engine->calls.clear();
    // No dictionary at all is how the dialog reports a cancel, which differs from an answer with
    // unchanged fields.
    fromAnotherThread([&] { session().editTaskComplited(std::nullopt); });
    drainEvents();
    EXPECT_TRUE(engine->calls.empty());
    EXPECT_EQ(task->comment(), "edited");
}

} // namespace
} // namespace AppTests
