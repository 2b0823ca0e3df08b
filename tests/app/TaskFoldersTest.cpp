// A task's target folder before its job runs: made, mounted again, writable, with room, or the user gives up
// (the task fails with the reason in its log) or chooses another folder, where the download then moves.
#include "TaskControlFixture.h"

#include "App/Intake/UrlIntake.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Session/TaskSession.h"
#include "OtherVolume.h"
#include "Platform/LocalizedStrings.h"
#include "support/TestData.h"

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture scripts the mount: the session calls the lambda set in SetUp instead of mounting a
// real volume, and `mounted` and `mountSucceeds` let a test count the attempts and choose their
// result. `blocker` and `mountPoint` describe a volume that is absent, as a plain file sits where
// the parent directory of the mount point would be.
class TaskFoldersTest : public SessionTaskControlFixture {
protected:
    void SetUp() override
    {
        SessionTaskControlFixture::SetUp();
        // The source is recorded before the result is decided, so a refused mount counts as an
        // attempt as well. Zero stands for success and 32 for a failure.
        session().setVolumeMount([this](const Platform::Dictionary& source) {
            mounted.push_back(source);
            if (!mountSucceeds)
                return 32;
            // The volume appears where it was, with the download folder on it.
            fs::remove(blocker);
            // This works only once the blocking file has been removed, because no directory can be
            // created beneath a regular file.
            fs::create_directories(mountPoint / "Movies");
            return 0;
        });
    }

    // The volume's mount point lies under a file, so nothing can make the folder while it is not mounted.
    void recordMountSource(Platform::Dictionary source)
    {
        // A plain file at `blocker` makes creating anything under `mountPoint` fail. The stored
        // array is replaced, not extended, so the session finds one known volume, whose
        // `mountPath` is a parent of the target folders used in these tests.
        std::ofstream(blocker) << "in the way";
        source["mountPath"] = mountPoint.string();
        defaults().setObject(Platform::Array{std::move(source)}, "KavoMountSource");
    }

    // Expects a task that has failed exactly once, since it wants an error count of 1 and looks at
    // the last log entry. The ASSERT guards `back()` against an empty log; it returns from this
    // helper only, so the calling test carries on after it.
    static void expectFailedWith(const RVTask& task, const std::string& text)
    {
        EXPECT_EQ(task.stateValue(), 11);
        EXPECT_EQ(task.errCount(), 1);
        ASSERT_FALSE(task.downloadLog().empty());
        const KavoLogItem& item = task.downloadLog().back();
        EXPECT_EQ(item.message(), text);
        EXPECT_EQ(item.type(), TaskLogTexts::CriticalError);
        EXPECT_EQ(item.state(), 11);
        EXPECT_EQ(item.errCode(), 17);
        EXPECT_EQ(item.order(), -1);
        EXPECT_TRUE(item.time().has_value());
    }

    // `mountPoint` is built from `blocker`, and members are initialised in the order of
    // declaration, so `blocker` has to stay first.
    const fs::path blocker = fs::path(home.path()) / "media";
    const fs::path mountPoint = blocker / "stick";
    std::vector<Platform::Dictionary> mounted;
    bool mountSucceeds = true;
};

// Expected texts are looked up by key, so the tests do not depend on the wording of the messages.
std::string localized(const char* key)
{
    return Platform::localizedStringForKey(key);
}

// Two levels are missing here, `new` and `deeper`, and both have to be made. No mount source is
// recorded, so there is no volume to ask about.
TEST_F(TaskFoldersTest, AMissingFolderIsMadeWithoutAQuestion)
{
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    task->setDecodedTargetFilePath((downloads() / "new/deeper/file.bin").string());
    EXPECT_TRUE(session().checkDownloadPath(task));
    EXPECT_TRUE(fs::is_directory(downloads() / "new/deeper"));
    EXPECT_TRUE(prompt->asked.empty());
}

TEST_F(TaskFoldersTest, AFolderOnAVolumeThatIsGoneIsMountedOrTheUserGivesUpOrMovesOn)
{
    // Starts means the check returned true. The other two both return false: Fails leaves the task
    // in state 11 with a log entry, while Relocates leaves it in state 6 and asks for a folder.
    enum class Outcome { Starts, Fails, Relocates };
    // `answers` are given to the questions in turn and `asked` lists the message keys expected for
    // them, so the two have the same length in each row. `mounts` counts attempts, including those
    // that fail.
    struct Case {
        const char* name;
        Platform::Dictionary source;
        std::vector<PromptAnswer> answers;
        bool mountSucceeds;
        std::vector<std::string> asked;
        size_t mounts;
        Outcome outcome;
        std::string failure; // the log's text when the task fails
    };
    // A volume is recorded either by its disk ID or by the URL of a share; the question has to
    // name it by whichever it has.
    const Platform::Dictionary disk{{"Type", "DiskID"}, {"DiskID", "1234-ABCD"}};
    const Platform::Dictionary share{{"Type", "URL"}, {"KavoURLMount", "smb://fileserver/share"}};
    const std::string unable = TaskLogTexts::formatted(localized("msgUnableMount"), "1234-ABCD");
    // Answer codes follow the button order, starting at 1000: in the first question 1000 is
    // cancel, 1001 mount and 1002 another folder. The question after a failed mount has no mount
    // choice, so 1001 means another folder there. In "not mounted, another folder" the first 1001
    // tries the mount, which returns 32, and the second 1001 asks for a folder.
    const std::vector<Case> cases = {
        {"cancelled",
         disk,
         {{1000, false}},
         true,
         {"msgFolderNotFoundCreate"},
         0,
         Outcome::Fails,
         localized("STATUS_FILE_OPEN_FAIL")},
        {"mounted", disk, {{1001, false}}, true, {"msgFolderNotFoundCreate"}, 1, Outcome::Starts, ""},
        {"a share mounted", share, {{1001, false}}, true, {"msgFolderNotFoundCreate"}, 1, Outcome::Starts, ""},
        {"not mounted, cancelled",
         disk,
         {{1001, false}, {1000, false}},
         false,
         {"msgFolderNotFoundCreate", "msgUnableMount"},
         1,
         Outcome::Fails,
         unable},
        {"not mounted, another folder",
         disk,
         {{1001, false}, {1001, false}},
         false,
         {"msgFolderNotFoundCreate", "msgUnableMount"},
         1,
         Outcome::Relocates,
         ""},
        {"another folder", disk, {{1002, false}}, true, {"msgFolderNotFoundCreate"}, 0, Outcome::Relocates, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in every round, as a successful mount removes the blocking file and the cleanup
        // at the end of a round removes whatever is left.
        recordMountSource(c.source);
        mountSucceeds = c.mountSucceeds;
        mounted.clear();
        prompt->asked.clear();
        prompt->answers.assign(c.answers.begin(), c.answers.end());
        scriptedWindows->folderAskedFor.clear();
        const RVUrl::Ptr task = makeTask("file.bin", 6);
        // The target is given a name different from the one passed to `makeTask`, so finding
        // `film.mkv` in the question shows that the text is taken from the target path.
        task->setDecodedTargetFilePath((mountPoint / "Movies/film.mkv").string());

        EXPECT_EQ(session().checkDownloadPath(task), c.outcome == Outcome::Starts);
        EXPECT_EQ(prompt->messageKeys(), c.asked);
        const PromptRequest& question = prompt->asked.at(0);
        EXPECT_EQ(question.buttonKeys, (std::vector<std::string>{"CancelButton", "Mount", "RelocateButton"}));
        const std::string name = c.source.count("DiskID") ? "1234-ABCD" : "smb://fileserver/share";
        EXPECT_NE(question.informativeText.find("film.mkv"), std::string::npos) << question.informativeText;
        EXPECT_NE(question.informativeText.find(name), std::string::npos) << question.informativeText;
        if (c.asked.size() > 1) {
            // Comparing the full text shows that the disk ID was filled into the message, not just
            // that the right key was used.
            EXPECT_EQ(prompt->asked[1].messageText, unable);
        }
        // Has to stop the test on a mismatch, because `mounted[0]` is read next.
        ASSERT_EQ(mounted.size(), c.mounts);
        if (c.mounts > 0) {
            EXPECT_EQ(Platform::lookup(mounted[0], "Type"), Platform::lookup(c.source, "Type"));
            EXPECT_EQ(Platform::lookup(mounted[0], "DiskID"), Platform::lookup(c.source, "DiskID"));
            EXPECT_EQ(Platform::lookup(mounted[0], "KavoURLMount"), Platform::lookup(c.source, "KavoURLMount"));
        }
        if (c.outcome == Outcome::Fails)
            expectFailedWith(*task, c.failure);
        else
            EXPECT_EQ(task->stateValue(), 6);
        // The user is asked for a folder exactly once, and for this task, when relocating; in the
        // other outcomes no folder is asked for.
        EXPECT_EQ(scriptedWindows->folderAskedFor,
                  c.outcome == Outcome::Relocates ? std::vector<uint32_t>{task->uidValue()} : std::vector<uint32_t>{});
        // What lies here depends on the round: a plain file if nothing was mounted, a directory
        // tree if the mount succeeded. `remove_all` copes with both, and a directory left behind
        // would keep the next round from writing its blocking file.
        fs::remove_all(blocker);
        dropTask(task);
    }
}

// The mount source is stored directly, without `recordMountSource`, because its blocking file
// would make an early attempt to create the folder fail and so hide a wrong order.
TEST_F(TaskFoldersTest, TheMountQuestionComesBeforeAnyFolderIsMade)
{
    // Nothing stands in the way: a folder made before the question would land where the volume belongs.
    defaults().setObject(Platform::Array{Platform::Dictionary{
                             {"Type", "DiskID"}, {"DiskID", "1234-ABCD"}, {"mountPath", mountPoint.string()}}},
                         "KavoMountSource");
    prompt->answers = {{1000, false}};
    const RVUrl::Ptr task = makeTask("file.bin", 6);
    task->setDecodedTargetFilePath((mountPoint / "Movies/film.mkv").string());

    EXPECT_FALSE(session().checkDownloadPath(task));
    EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgFolderNotFoundCreate"});
    // Looks at the mount point itself, not just at `Movies`, so a partly made path is noticed too.
    EXPECT_FALSE(fs::exists(mountPoint));
    EXPECT_TRUE(mounted.empty());
}

TEST_F(TaskFoldersTest, AFolderNobodyMayWriteIn)
{
    // Not even root writes here.
    const fs::path locked = "/proc/sys";
    // Were the folder missing, the check would be about making it and not about permission, so the
    // test stops here.
    ASSERT_TRUE(fs::is_directory(locked));
    struct Case {
        const char* name;
        PromptAnswer answer;
        bool fails;
        bool relocates;
    };
    // This question has no mount button, so 1001 is the choice of another folder here.
    const Case cases[] = {
        {"cancelled", {1000, false}, true, false},
        {"another folder", {1001, false}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 6);
        task->setDecodedTargetFilePath((locked / "file.bin").string());
        prompt->asked.clear();
        prompt->answers = {c.answer};
        scriptedWindows->folderAskedFor.clear();

        // False in both rounds: choosing another folder does not let the present start go ahead
        // either.
        EXPECT_FALSE(session().checkDownloadPath(task));
        EXPECT_EQ(prompt->messageKeys(), std::vector<std::string>{"msgDONTHavePermission"});
        EXPECT_NE(prompt->asked[0].informativeText.find(locked.string()), std::string::npos);
        if (c.fails)
            expectFailedWith(*task, localized("msgDONTHavePermission"));
        else
            EXPECT_EQ(task->stateValue(), 6);
        EXPECT_EQ(scriptedWindows->folderAskedFor.size(), c.relocates ? 1u : 0u);
        dropTask(task);
    }
}

// A new download whose package cannot be made there fails at once, its row naming the folder and the reason,
// and its job waits to be started again instead of failing in the engine for a reason nobody is told.
TEST_F(TaskFoldersTest, ANewDownloadIntoAFolderNobodyMayWriteInFailsNamingTheFolderAndWhy)
{
    // This goes through the intake of a new download, not through `checkDownloadPath`, and the
    // failure is expected without an answer being scripted.
    const fs::path locked = "/proc/sys";
    const std::optional<uint32_t> uid =
        intake().addTaskNOWindows({{"url", "http://127.0.0.1/file.bin"}, {"savePath", locked.string()}});
    ASSERT_TRUE(uid);
    const RVUrl::Ptr task = session().taskWithEventUid(*uid);
    ASSERT_TRUE(task);
    // The expected message names the folder literally, so the save path must have been taken over
    // unchanged.
    ASSERT_EQ(task->targetFolder(), locked.string());
    std::error_code why;
    // The same kind of operation is tried here to learn the system's own reason, which keeps the
    // expected text from depending on one particular error or its wording.
    fs::create_directory(locked / "probe.kavo", why);
    ASSERT_TRUE(why);
    expectFailedWith(*task, "Download failed: Cannot write to the folder \"/proc/sys\" (" + why.message() + ")");
    const DownloadEntity* job = engine->added(*uid);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->startSuspended);
}

TEST_F(TaskFoldersTest, AVolumeWithoutRoomForTheRestOfTheFile)
{
    // Every path reports 100 free bytes, so the outcome depends only on how much of the file is
    // still to come.
    session().setFreeSpace([](const fs::path&) { return std::optional<uint64_t>(100); });
    struct Case {
        const char* name;
        int64_t partialBytes; // of 1000
        std::optional<PromptAnswer> answer;
        bool starts;
        bool fails;
        bool relocates;
    };
    // With 940 of 1000 bytes present, 60 are missing and fit into 100, so the task starts unasked;
    // comparing the full size would have raised the question. With nothing present, 1000 bytes do
    // not fit and the user is asked.
    const Case cases[] = {
        {"room for the 60 bytes to come", 940, std::nullopt, true, false, false},
        {"OK: the task fails", 0, PromptAnswer{1000, false}, false, true, false},
        {"another folder", 0, PromptAnswer{1001, false}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 6);
        task->setFileSizeValue(1000);
        if (c.partialBytes > 0)
            writePartial(*task, std::string(size_t(c.partialBytes), 'x'));
        prompt->asked.clear();
        if (c.answer)
            prompt->answers = {*c.answer};
        scriptedWindows->folderAskedFor.clear();
        // Set again in each round, because choosing another folder turns it off and a later round
        // would then begin with the question already answered.
        session().setIsShowMessageOnDiskIsFull(true);

        EXPECT_EQ(session().checkDownloadPath(task), c.starts);
        EXPECT_EQ(prompt->messageKeys(),
                  c.answer ? std::vector<std::string>{"DiskSpaceAlertMessageText"} : std::vector<std::string>{});
        if (c.fails)
            expectFailedWith(*task, localized("DiskSpaceAlertMessageText"));
        EXPECT_EQ(scriptedWindows->folderAskedFor.size(), c.relocates ? 1u : 0u);
        // Choosing another folder answers the question for this run of starts.
        EXPECT_EQ(session().isShowMessageOnDiskIsFull(), !c.relocates);
        dropTask(task);
    }
}

// The task begins in state 11 and has to be there afterwards too: the start is refused before any
// job operation reaches the engine.
TEST_F(TaskFoldersTest, AStartWhoseFolderFailsItsChecksStartsNoJob)
{
    const RVUrl::Ptr task = makeTask("file.bin", 11);
    task->setDecodedTargetFilePath("/proc/sys/file.bin");
    EXPECT_FALSE(session().singleTaskStart(task));
    EXPECT_TRUE(jobOps().empty());
    EXPECT_EQ(task->stateValue(), 11);
}

// ---- Relocation ----

class RelocationTest : public SessionTaskControlFixture {
protected:
    // A stopped task with a partial file, a segment map and older bookmarks.
    RVUrl::Ptr makeStoppedTask()
    {
        const RVUrl::Ptr task = makeTask("file.bin", 6);
        // The hash is kept so that a test can show the partial data arrived, or stayed, byte for
        // byte.
        partial = writePartial(*task, TestSupport::RandomBytes(200000, 9));
        partialHash = TestSupport::FileSha256Hex(partial.string());
        task->setDownloadMapValue({{150000, 50000}});
        // Replaces the stored bookmarks with a single entry, so the count is 1 before a relocation
        // and 2 after it, however many rounds ran before.
        defaults().setObject(Platform::Dictionary{{"/older/folder", Platform::Data{'/', 'o'}}}, "bookmarks");
        // Drops the calls made while setting up, so that `jobOps` shows what the relocation itself
        // did.
        engine->calls.clear();
        return task;
    }

    // Both are filled by `makeStoppedTask` and describe the task it made last; they are empty
    // before that.
    fs::path partial;
    std::string partialHash;
};

TEST_F(RelocationTest, TheDownloadMovesToTheChosenFolderAndStartsThere)
{
    const OtherVolume other;
    struct Case {
        const char* name;
        std::optional<fs::path> folder;
    };
    // The two cases differ in how files can move: a rename works within one file system, but
    // between two the data has to be copied and the original removed.
    std::vector<Case> cases = {{"a folder on the same volume", fs::path(home.pathOf("Chosen"))}};
    if (other.path())
        cases.push_back({"a folder on another volume", *other.path() / "Chosen"});
    else
        ADD_FAILURE() << "no second volume at /dev/shm";
    // A missing second volume is reported as a failure, not skipped, and the round on the same
    // volume still runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(*c.folder);
        const RVUrl::Ptr task = makeStoppedTask();
        scriptedWindows->chosenFolders = {*c.folder};

        session().relocateTask(task);
        EXPECT_EQ(task->targetFilePath(), (*c.folder / "file.bin").string());
        // The old package must be gone and the partial file must sit in the new one with the same
        // hash, so neither a copy left behind nor a fresh, empty package would pass.
        EXPECT_FALSE(fs::exists(downloads() / "file.bin.kavo"));
        EXPECT_EQ(TestSupport::FileSha256Hex((*c.folder / "file.bin.kavo/file.bin").string()), partialHash);
        const Platform::Dictionary bookmarks = defaults().dictionaryForKey("bookmarks");
        EXPECT_EQ(bookmarks.size(), 2u);
        EXPECT_TRUE(bookmarks.count("/older/folder"));
        EXPECT_TRUE(bookmarks.count(c.folder->string()));
        // The job is made afresh from where the download stands, and started a moment later.
        EXPECT_EQ(jobOps(), (std::vector<std::string>{"RemoveJob " + std::to_string(task->uidValue()),
                                                      "AddJob " + std::to_string(task->uidValue())}));
        // The job's target is the file inside the package, whereas the task's target path names
        // the finished file beside it. The segment start of 150000 from the task's map has to
        // reach the job, or the progress made would be lost.
        const DownloadEntity* added = engine->added(task->uidValue());
        ASSERT_TRUE(added);
        EXPECT_EQ(added->targetPath, (*c.folder / "file.bin.kavo/file.bin").string());
        ASSERT_EQ(added->downloadMap.size(), 1u);
        EXPECT_EQ(added->downloadMap[0].start, 150000);
        // The start need not have happened when `relocateTask` returns, so the run loop is given
        // up to three seconds to deliver it.
        EXPECT_TRUE(runLoopUntil([&] { return !engine->callsOf("StartJob").empty(); }, 3s));
        EXPECT_EQ(engine->callsOf("StartJob").at(0).job, task->uidValue());
        dropTask(task);
    }
}

TEST_F(RelocationTest, ADownloadThatCannotMoveStaysWhereItWas)
{
    const RVUrl::Ptr task = makeStoppedTask();
    const std::string target = *task->targetFilePath();
    // Something of the user's already has the package's name in the chosen folder.
    const fs::path chosen = home.pathOf("Chosen");
    // The package name is taken by a directory with a file in it, so a move must neither replace
    // that directory nor merge into it.
    home.writeFile("Chosen/file.bin.kavo/mine.txt", "the user's");
    scriptedWindows->chosenFolders = {chosen};

    session().relocateTask(task);
    EXPECT_EQ(task->targetFilePath(), target);
    EXPECT_EQ(TestSupport::FileSha256Hex(partial.string()), partialHash);
    // The user's file keeps its content, and the next check shows that the partial file was not
    // put beside it.
    EXPECT_EQ(TestSupport::FileSha256Hex((chosen / "file.bin.kavo/mine.txt").string()),
              TestSupport::Sha256Hex("the user's"));
    EXPECT_FALSE(fs::exists(chosen / "file.bin.kavo/file.bin"));
    EXPECT_EQ(task->downloadLog().back().type(), TaskLogTexts::TaskCompleted);
    EXPECT_TRUE(jobOps().empty());
    // A start put off to the run loop would not show in the first check, so pending events are run
    // and the operations checked again.
    drainEvents();
    EXPECT_TRUE(jobOps().empty());
}

// No folder is scripted in `chosenFolders`, which stands for the user cancelling the choice. The
// question must still have been put once for this task.
TEST_F(RelocationTest, ACancelledChoiceChangesNothing)
{
    const RVUrl::Ptr task = makeStoppedTask();
    const std::string target = *task->targetFilePath();
    session().relocateTask(task);
    EXPECT_EQ(scriptedWindows->folderAskedFor, std::vector<uint32_t>{task->uidValue()});
    EXPECT_EQ(task->targetFilePath(), target);
    EXPECT_EQ(TestSupport::FileSha256Hex(partial.string()), partialHash);
    EXPECT_EQ(defaults().dictionaryForKey("bookmarks").size(), 1u);
    // The row is refreshed even though path, data, bookmarks and engine jobs all stay as they
    // were.
    EXPECT_EQ(scriptedWindows->refreshed, std::vector<uint32_t>{task->uidValue()});
    EXPECT_TRUE(jobOps().empty());
}

} // namespace
} // namespace AppTests
