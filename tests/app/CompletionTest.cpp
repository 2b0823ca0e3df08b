// A finished job: where its file lands, what is at that place before, and a package that lost its file; a folder
// download's folder and its files; the usage event's record of where the task came from.
#include "EventsFixture.h"

#include "App/Statistics/DownloadStatistics.h"
#include "Model/Tags/KavoTagger.h"
#include "RavlinCore/Exceptions.h"

#include <fstream>
#include <sstream>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
namespace Names = EventsHandling;

// A path that cannot be opened gives an empty string, not an error. Comparing the result with a
// non-empty text therefore also proves that the file is there.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class CompletionTest : public EventsFixture {
protected:
    // The engine's report of a finished job. Both sizes are 8 because the tests write "new file"
    // as the partial, which is 8 bytes long; a test that changes that text must change these
    // numbers with it.
    EventsHandling::EngineEvent completed(uint32_t uid)
    {
        return event(Names::JobCompletedNotification, uid,
                     {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}});
    }
};

// Each case puts something at the place the file would take, reports the job as completed, and
// then looks at where the file ended up and what became of the thing in its way.
TEST_F(CompletionTest, TheFileLandsInItsFolderAndReplacesOnlyARegularFile)
{
    enum class Before { Nothing, RegularFile, Folder, LinkToAFileElsewhere };
    struct Case {
        const char* name;
        std::optional<std::string> serverName;
        Before before; // what is at the place the file goes to
        // The name in the downloads folder. It differs from the wanted name only where a folder or
        // a link holds the place.
        std::string landsAs;
    };
    // The number goes before the extension: with a folder at file.bin the file becomes file.1.bin,
    // and with one at server.zip it becomes server.1.zip. Only the regular file gives way and
    // leaves the name as it was.
    const std::vector<Case> cases = {
        {"nothing there", std::nullopt, Before::Nothing, "file.bin"},
        {"an older file there is replaced", std::nullopt, Before::RegularFile, "file.bin"},
        {"a folder there stays", std::nullopt, Before::Folder, "file.1.bin"},
        {"a link there stays", std::nullopt, Before::LinkToAFileElsewhere, "file.1.bin"},
        {"the server's name", "server.zip", Before::Nothing, "server.zip"},
        {"the server's name, a folder there", "server.zip", Before::Folder, "server.1.zip"},
    };
    // Lies apart from the downloads folder, so that the link case has a target which the finished
    // file must not reach.
    const TestSupport::TempDir elsewhere("elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 2);
        task->setFileSizeValue(8);
        if (c.serverName)
            task->setRedirectFile(*c.serverName);
        writePartial(*task, "new file");
        // A name from the server takes precedence over the task's own, so the obstacle has to be
        // put under that name to be in the way.
        const fs::path place = downloads() / c.serverName.value_or("file.bin");
        // Written anew for each case, so that damage done in one round cannot show up in the next.
        const std::string outside = elsewhere.writeFile("outside", "not ours");
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::RegularFile:
            std::ofstream(place) << "older";
            break;
        case Before::Folder:
            fs::create_directories(place);
            std::ofstream(place / "inside") << "kept";
            break;
        case Before::LinkToAFileElsewhere:
            fs::create_symlink(outside, place);
            break;
        }

        send(completed(task->uidValue()));
        const fs::path landed = downloads() / c.landsAs;
        EXPECT_EQ(readFile(landed), "new file");
        EXPECT_EQ(task->targetFilePath(), landed.string());
        EXPECT_EQ(task->stateValue(), 9);
        EXPECT_GE(task->priorityValue(), 10000u);
        EXPECT_EQ(task->loadedSizeValue(), 8);
        // The package is named after the task's own file.bin even when the file lands as
        // server.zip, so this path is right for all the cases.
        EXPECT_FALSE(fs::exists(TaskWrapper::pathForTarget(downloads() / "file.bin")));
        // An assertion that ends the test, because back() on an empty log is undefined.
        ASSERT_FALSE(task->downloadLog().empty());
        EXPECT_EQ(task->downloadLog().back().type(), 19);
        // Moving the file onto the link by writing through it would have changed this text.
        EXPECT_EQ(readFile(outside), "not ours");
        if (c.before == Before::Folder) {
            EXPECT_EQ(readFile(place / "inside"), "kept");
        }
        if (c.before == Before::LinkToAFileElsewhere) {
            EXPECT_TRUE(fs::is_symlink(place));
        }

        // In the cases without a numbered name, place and landed are the same path; the second
        // call then finds nothing, which is no error. For a link, remove_all deletes the link and
        // not its target. The cases share names, so anything left here would be an obstacle for
        // the next one.
        fs::remove_all(place);
        fs::remove_all(landed);
        dropTask(task);
    }
}

// No partial is written, so the completed job has nothing to move. The task must end as failed and
// keep its package, its target path and a log entry with the reason.
TEST_F(CompletionTest, APackageWithoutItsFileLeavesTheTaskFailed)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    task->setRedirectFile("server.zip");
    // Copied before the event, to show that the server's name does not become the target path when
    // no file has landed.
    const std::string target = *task->targetFilePath();
    send(completed(task->uidValue()));
    EXPECT_EQ(task->stateValue(), 11);
    EXPECT_EQ(task->targetFilePath(), target);
    // The completion is logged first, with the same type 19 that ends a successful download's log,
    // and the failure follows as an entry of its own.
    EXPECT_EQ(logTypes(*task), (std::vector<int>{19, 22}));
    const KavoLogItem& item = task->downloadLog().back();
    EXPECT_EQ(item.errCode(), Exceptions::STATUS_RECEIVE_ERROR);
    EXPECT_EQ(item.state(), 11);
    EXPECT_EQ(task->errCount(), 1);
    EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
}

// The test asks for no save after the event, so a context without pending changes means that
// handling the completion has stored the result.
TEST_F(CompletionTest, TheFinishedTaskIsSaved)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    writePartial(*task, "new file");
    send(completed(task->uidValue()));
    EXPECT_FALSE(storeContext()->hasChanges());
}

// A file of a folder download goes to its place in the folder; only a regular file there is replaced.
TEST_F(CompletionTest, AFolderFileLandsInItsFolderOrStaysInItsPackage)
{
    // A link is not among these cases. Unlike a single download, a file of a folder gets no
    // numbered name when its place is taken.
    enum class Before { Nothing, RegularFile, Folder };
    struct Case {
        const char* name;
        Before before;
        bool partialThere;
        // 9 when the file has landed, 8 when it stays in the package or was not there at all.
        int stateAfter;
    };
    const std::vector<Case> cases = {
        {"nothing there", Before::Nothing, true, 9},
        {"an older file there is replaced", Before::RegularFile, true, 9},
        {"a folder there stays, so does the file", Before::Folder, true, 8},
        {"no file in the package", Before::Nothing, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task = makeTask("file.bin", 2);
        // Marks the task as a file inside a folder download, which is what selects the rules
        // tested here.
        task->setIsDirParentValue(true);
        if (c.partialThere)
            writePartial(*task, "new file");
        const fs::path place = downloads() / "file.bin";
        if (c.before == Before::RegularFile)
            std::ofstream(place) << "older";
        if (c.before == Before::Folder)
            fs::create_directories(place / "inside");

        send(completed(task->uidValue()));
        EXPECT_EQ(task->stateValue(), c.stateAfter);
        // Holds for failures too: with a folder in the way the target path is still file.bin, not
        // file.1.bin.
        EXPECT_EQ(task->targetFilePath(), place.string());
        if (c.stateAfter == 9) {
            EXPECT_EQ(readFile(place), "new file");
            EXPECT_FALSE(fs::exists(task->wrapperPath()));
        } else {
            EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
            // Works for both failures: the folder in the way must keep its content, and where the
            // package had no file, nothing may have appeared at the place.
            EXPECT_EQ(c.before == Before::Folder, fs::is_directory(place / "inside"));
        }
        if (c.partialThere && c.stateAfter == 8) {
            // The downloaded bytes must survive a blocked move, since the package holds the only
            // copy.
            EXPECT_EQ(readFile(*TaskWrapper(task->wrapperPath()).entry("file.bin")), "new file");
        }
        fs::remove_all(place);
        dropTask(task);
    }
}

// A folder download ends with its folder, without its package, and with a link to the folder in each tag's folder
// but the one the folder is in; a folder inside a folder download gets its folder, and no links.
TEST_F(CompletionTest, AFolderDownloadGetsItsFolderAndALinkInEachTagsFolder)
{
    const fs::path music = home.pathOf("Music");
    // Holds a regular file named pub, the very name the link would need. The link has to be given
    // up there, and the file kept.
    const fs::path taken = home.pathOf("Taken");
    fs::create_directories(music);
    fs::create_directories(taken);
    std::ofstream(taken / "pub") << "the user's";
    const auto tagAt = [this](const std::string& name, const fs::path& folder) {
        const RVTag::Ptr tag = face().tagger()->tagWithName(name);
        tag->setPath(folder.string());
        return tag;
    };
    // The Downloads tag points at the folder the download itself is in. A link there would have
    // the same path as the real folder, which is why the folder is later checked not to be a link.
    const std::vector<RVTag::Ptr> tags = {tagAt("Music", music), tagAt("Downloads", downloads()),
                                          tagAt("Taken", taken)};

    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside a folder download" : "a folder download");
        const RVUrl::Ptr task = makeTask("pub", 2);
        task->setIsDirValue(true);
        task->setIsDirParentValue(nested);
        for (const RVTag::Ptr& tag : tags)
            task->addTagsObject(tag);
        const fs::path folder = downloads() / "pub";

        send(completed(task->uidValue()));
        EXPECT_EQ(task->stateValue(), 9);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::is_symlink(folder));
        EXPECT_FALSE(fs::exists(task->wrapperPath()));
        // One line for both rounds: the link exists exactly when the folder is not nested.
        EXPECT_EQ(fs::is_symlink(music / "pub"), !nested);
        if (!nested) {
            // Only read when a link is expected, because read_symlink throws on a path that is not
            // a link.
            EXPECT_EQ(fs::read_symlink(music / "pub"), folder);
        }
        EXPECT_EQ(readFile(taken / "pub"), "the user's");
        // Removes the link, not the folder it points to. In the nested round there is none, and
        // remove just returns false.
        fs::remove(music / "pub");
        fs::remove_all(folder);
        dropTask(task);
    }
}

// Where a task came from is kept only until it finishes.
TEST_F(CompletionTest, TheIntakeRecordOfAFinishedTaskIsDropped)
{
    const RVUrl::Ptr task = makeTask("file.bin", 2);
    writePartial(*task, "new file");
    const std::string uid = std::to_string(task->uidValue());
    // The record is keyed by the task's uid as text. The entry under 999999 belongs to another
    // task and shows that just the finished one's entry is taken out.
    defaults().setObject(Platform::Dictionary{{uid, Platform::Dictionary{{"Sender", "Browser"}}},
                                              {"999999", Platform::Dictionary{{"Sender", "Other"}}}},
                         DownloadStatistics::sendersKey);
    send(completed(task->uidValue()));
    const Platform::Dictionary left = defaults().dictionaryForKey(DownloadStatistics::sendersKey);
    EXPECT_EQ(left.count(uid), 0u);
    EXPECT_EQ(left.count("999999"), 1u);
}

// Builds the event directly, without a completion, and varies only the tags and what the record of
// senders says about the task.
TEST_F(CompletionTest, TheDownloadEventCountsTheTagsButTheDefaultAndNamesTheStartType)
{
    const RVUrl::Ptr task = makeTask("file.bin", 9);
    const RVTag::Ptr defaultTag = face().tagger()->defaultTag();
    ASSERT_TRUE(defaultTag);
    task->addTagsObject(defaultTag);
    struct Case {
        const char* title;
        // Added to the one task that all cases share, so they pile up: Music comes in with the
        // third case, and the count stays 1 in the two after it.
        std::vector<RVTag::Ptr> moreTags;
        bool recordKept; // whether the record of senders exists at all
        // Without a StartType key the event says "manually" as long as the record exists; 1 gives
        // "immediately" and 2 gives "scheduled". With no record, the event has no start type.
        Platform::Dictionary entry; // the task's entry in it; empty: none
        int64_t tagsCount;
        std::optional<std::string> startType; // none: not in the event
        std::optional<std::string> from;
    };
    const std::vector<Case> cases = {
        {"only the default tag, no record at all", {}, false, {}, 0, std::nullopt, std::nullopt},
        {"no entry for the task", {}, true, {}, 0, "manually", std::nullopt},
        {"started immediately from the browser",
         {face().tagger()->tagWithName("Music")},
         true,
         {{"Sender", "Browser"}, {"StartType", 1}},
         1,
         "immediately",
         "Browser"},
        {"scheduled", {}, true, {{"StartType", 2}}, 1, "scheduled", std::nullopt},
        {"an unknown start type", {}, true, {{"StartType", 7}}, 1, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (const RVTag::Ptr& tag : c.moreTags)
            task->addTagsObject(tag);
        // Starts without an entry, so a case with an empty one is passed as having none.
        DownloadStatistics::SenderEntry sender{c.recordKept, std::nullopt};
        if (!c.entry.empty())
            sender.entry = c.entry;
        const Platform::Dictionary values = DownloadStatistics::downloadTaskEvent(*task, sender);
        EXPECT_EQ(Platform::lookup(values, "TagsCount").toInt64(), c.tagsCount);
        const Platform::Value& startType = Platform::lookup(values, "StartType");
        // An absent value is turned into nullopt first, so that a missing start type is not
        // mistaken for one that is there with an empty text.
        EXPECT_EQ(startType.isAbsent() ? std::nullopt : std::optional<std::string>(startType.toString()), c.startType);
        const Platform::Value& from = Platform::lookup(values, "AddTaskFrom");
        EXPECT_EQ(from.isAbsent() ? std::nullopt : std::optional<std::string>(from.toString()), c.from);
        EXPECT_EQ(Platform::lookup(values, "DownloadHost").toString(), "127.0.0.1");
    }
}

} // namespace
} // namespace AppTests
