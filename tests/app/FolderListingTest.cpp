// An FTP folder's listing on the fake engine: which names become tasks (the question, the file list, names that
// would lead out of the folder), and what each new task is: its address, its place, what it takes over.
#include "EventsFixture.h"
#include "IntakeFixture.h"
#include "LogCapture.h"

#include "App/Session/TaskSession.h"
#include "App/Tags/TaskTagging.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/SafeFileName.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "support/TaskNames.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <utility>

#include <QtCore/QObject>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
namespace Names = EventsHandling;
using EventsHandling::EngineArray;

constexpr int downloadAllAction = 2;

// `World` gives the session and the task manager.
template <class World> class FolderListingOver : public EventsOver<World> {
protected:
    FolderListingOver() { this->dialogs = DialogSides::of(*scriptedDialogs); }

    // A folder task as intake leaves it: its target is the local folder, which does not exist yet.
    RVUrl::Ptr listingTask(const std::string& url = "ftp://127.0.0.1/pub")
    {
        const RVUrl::Ptr task = this->makeTask("pub", 2);
        task->setUrl(url);
        task->parseURL(QUrl(QString::fromStdString(url)));
        this->saveTasks();
        return task;
    }

    static EngineArray entries(const std::vector<std::string>& names)
    {
        EngineArray list;
        for (const std::string& name : names)
            list.push_back({{"filename", name}, {"size", int64_t(10)}});
        return list;
    }

    void sendListing(const RVUrl& task, const std::vector<std::string>& names)
    {
        this->send(
            this->event(Names::UpdateFtpFolderListNotification, task.uidValue(), {{"fileList", entries(names)}}));
        // A listing longer than a slice goes on being added after the events drained, slowly under a sanitizer.
        EXPECT_TRUE(runLoopUntil([&] { return !this->session().addsListedFiles(); }, std::chrono::seconds(60)));
    }

    // The tasks other than the listing, by the name of their file.
    std::vector<RVUrl::Ptr> children(const RVUrl& listing)
    {
        std::vector<RVUrl::Ptr> found;
        this->tasker().setAllowCaching(false);
        for (const RVTask::Ptr& task : this->tasker().allTask())
            if (task->uidValue() != listing.uidValue())
                found.push_back(std::dynamic_pointer_cast<RVUrl>(task));
        std::sort(found.begin(), found.end(),
                  [](const RVUrl::Ptr& a, const RVUrl::Ptr& b) { return a->targetFileName() < b->targetFileName(); });
        return found;
    }

    // The child task with that name in the listing's folder.
    RVUrl::Ptr childNamed(const RVUrl& listing, const std::string& name)
    {
        const fs::path target = fs::path(RecordPaths::expandTilde(listing.targetFilePath().value_or(""))) / name;
        for (const RVUrl::Ptr& child : children(listing))
            if (child->targetFilePath() == target.string())
                return child;
        return nullptr;
    }

    // The lines of a task's log that hold the text.
    static size_t logLinesHolding(const RVUrl& task, const std::string& text)
    {
        return size_t(std::count_if(task.downloadLog().begin(), task.downloadLog().end(), [&](const KavoLogItem& item) {
            return item.message().find(text) != std::string::npos;
        }));
    }

    std::shared_ptr<ScriptedDialogs> scriptedDialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<RecordingWindows> recordingWindows = std::make_shared<RecordingWindows>();
};

class FolderListingTest : public FolderListingOver<SessionFixture> {
protected:
    // The session ends before the dialogs it was given.
    ~FolderListingTest() override { end(); }
    void SetUp() override
    {
        FolderListingOver<SessionFixture>::SetUp();
        // As the program connects its windows.
        recordingWindows->follow(visibleTasks());
    }
};

// The program's end, asked to quit or not, is the application's.
class FolderListingEndTest : public FolderListingOver<AppFixture> {
protected:
    // The controller ends before the dialogs it was given.
    ~FolderListingEndTest() override { endDelegate(); }
    FolderListingEndTest() { windows = recordingWindows; }
};

TEST_F(FolderListingTest, EachListedFileBecomesATaskInsideTheFolderMadeBeforeIt)
{
    const RVUrl::Ptr listing = listingTask();
    listing->setUseAuthorizationValue(true);
    listing->setUserName("kavo");
    listing->setPassword("secret");
    listing->setComment("the whole folder");
    listing->setReferrer("ftp://127.0.0.1/");
    listing->setThreadsCountValue(3);
    const RVTag::Ptr music = tagger().tagWithName("Music");
    const uint32_t musicRating = music->ratingValue();
    listing->addTagsObject(music);
    defaults().setObject(true, "SecureConnection");
    prompt->answers.push_back({PromptAnswer::firstButton, false});
    engine->calls.clear();
    LogCapture log;

    sendListing(*listing, {"a.bin", "with blank.bin", "../escape.bin", "..", "", "sub"});
    EXPECT_TRUE(listing->isDirValue());
    const fs::path folder = downloads() / "pub";
    ASSERT_TRUE(fs::is_directory(folder));
    const std::vector<RVUrl::Ptr> made = children(*listing);
    ASSERT_EQ(TestSupport::fileNamesOf(made), (std::vector<std::string>{"a.bin", "sub", "with blank.bin"}));
    EXPECT_TRUE(log.contains("../escape.bin"));
    EXPECT_EQ(engine->callsOf("AddJob").size(), 3u);
    EXPECT_FALSE(fs::exists(downloads() / "escape.bin"));
    EXPECT_FALSE(fs::exists(TaskWrapper::pathForTarget(downloads() / "escape.bin")));
    EXPECT_EQ(music->ratingValue(), musicRating + 3);
    for (const RVUrl::Ptr& child : made) {
        SCOPED_TRACE(child->targetFileName());
        EXPECT_EQ(child->targetFilePath(), (folder / child->targetFileName()).string());
        // Its package is in the folder, ready for its file.
        EXPECT_TRUE(fs::is_directory(child->wrapperPath()));
        EXPECT_EQ(fs::path(child->wrapperPath()).parent_path(), folder);
        EXPECT_EQ(child->stateValue(), TaskState::queued);
        EXPECT_TRUE(child->isDirParentValue());
        EXPECT_FALSE(child->isDirValue());
        EXPECT_FALSE(child->isSuspendedValue());
        EXPECT_TRUE(child->isSecureFtpValue());
        EXPECT_EQ(child->encPassword(), listing->encPassword());
        EXPECT_EQ(child->getPassword(), "secret");
        EXPECT_EQ(child->userName(), "kavo");
        EXPECT_EQ(child->comment(), "the whole folder");
        EXPECT_EQ(child->referrer(), "ftp://127.0.0.1/");
        EXPECT_EQ(child->threadsCountValue(), 3);
        EXPECT_EQ(child->tags(), std::vector<RVTag::Ptr>{music});
        const DownloadEntity* added = engine->added(child->uidValue());
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->url, child->urlValue());
        EXPECT_EQ(added->user, "kavo");
        EXPECT_EQ(added->password, "secret");
    }
    EXPECT_FALSE(storeContext()->hasChanges());
}

TEST_F(FolderListingTest, AFolderListedAgainFindsItsFilesTasks)
{
    const RVUrl::Ptr listing = listingTask();
    prompt->answers = {{PromptAnswer::firstButton, false}, {PromptAnswer::firstButton, false}};
    engine->calls.clear();

    sendListing(*listing, {"a.bin", "with blank.bin"});
    const std::vector<RVUrl::Ptr> first = children(*listing);
    ASSERT_EQ(first.size(), 2u);
    // The folder task started again lists the folder again; one file is new on the server.
    sendListing(*listing, {"a.bin", "new.bin", "with blank.bin"});
    const std::vector<RVUrl::Ptr> second = children(*listing);
    EXPECT_EQ(TestSupport::fileNamesOf(second), (std::vector<std::string>{"a.bin", "new.bin", "with blank.bin"}));
    EXPECT_EQ(engine->callsOf("AddJob").size(), 3u);
    EXPECT_EQ(second[0]->uidValue(), first[0]->uidValue());
    EXPECT_EQ(second[2]->uidValue(), first[1]->uidValue());
}

// A listed name names the file only after the rules for any name a server gives; the address keeps the name the
// server listed, as the server knows the file by it.
TEST_F(FolderListingTest, ListedNamesPassTheSafeNameRules)
{
    struct Case {
        const char* title;
        std::string listed;
        std::string file;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"a right-to-left override", "photo\u202Egnp.exe", "photognp.exe", "ftp://127.0.0.1/pub/photo%E2%80%AEgnp.exe"},
        {"a zero-width space", "a\u200Bb.bin", "ab.bin", "ftp://127.0.0.1/pub/a%E2%80%8Bb.bin"},
        {"a tab and a carriage return", "t\tc\r.bin", "t_c_.bin", "ftp://127.0.0.1/pub/t%09c%0D.bin"},
        {"trailing blanks", "blank.bin  ", "blank.bin", "ftp://127.0.0.1/pub/blank.bin%20%20"},
        {"the package suffix", "setup.kavo", "setup_kavo", "ftp://127.0.0.1/pub/setup.kavo"},
        {"300 bytes", std::string(296, 'n') + ".bin", std::string(safeFileNameMaxBytes - 4, 'n') + ".bin",
         "ftp://127.0.0.1/pub/" + std::string(296, 'n') + ".bin"},
    };
    defaults().setObject(true, "SecureConnection");
    KavoSettingsSingleton::setShowsMessage(true, downloadAllAction);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RVUrl::Ptr listing = listingTask();
        sendListing(*listing, {c.listed});
        const std::vector<RVUrl::Ptr> made = children(*listing);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->targetFileName(), c.file);
        EXPECT_EQ(made[0]->targetFilePath(), (downloads() / "pub" / c.file).string());
        EXPECT_EQ(made[0]->urlValue(), c.url);
        dropTask(made[0]);
        dropTask(listing);
        fs::remove_all(downloads() / "pub");
    }
}

// Names that differ only in what the name rules take out or replace clean up to one file name: the later one
// is numbered, as a file already in the folder would make it, not a second task writing the same file.
TEST_F(FolderListingTest, ListedNamesThatCleanUpAlikeGetFilesOfTheirOwn)
{
    struct Case {
        const char* title;
        std::vector<std::string> listed;
        std::vector<std::string> files;
    };
    std::vector<std::string> acrossSlices{"first.bin"};
    std::vector<std::string> acrossSlicesFiles{"first.1.bin", "first.bin"};
    for (int i = 1000; i < 1300; ++i) {
        acrossSlices.push_back("pad-" + std::to_string(i));
        acrossSlicesFiles.push_back("pad-" + std::to_string(i));
    }
    acrossSlices.push_back("first\u200B.bin");
    const std::vector<Case> cases = {
        {"a zero-width space", {"ab.bin", "a\u200Bb.bin"}, {"ab.1.bin", "ab.bin"}},
        {"a control character and its stand-in",
         {"t\tc.bin", "t_c.bin", "t\rc.bin"},
         {"t_c.1.bin", "t_c.2.bin", "t_c.bin"}},
        {"trailing blanks and dots",
         {"blank.bin", "blank.bin .", "blank.bin  "},
         {"blank.1.bin", "blank.2.bin", "blank.bin"}},
        {"a later slice meets an earlier one", acrossSlices, acrossSlicesFiles},
    };
    KavoSettingsSingleton::setShowsMessage(true, downloadAllAction);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RVUrl::Ptr listing = listingTask();
        sendListing(*listing, c.listed);
        const std::vector<RVUrl::Ptr> made = children(*listing);
        EXPECT_EQ(TestSupport::fileNamesOf(made), c.files);
        std::set<std::string> targets;
        std::set<std::string> urls;
        for (const RVUrl::Ptr& child : made) {
            targets.insert(child->targetFilePath().value_or(""));
            urls.insert(child->urlValue());
            EXPECT_TRUE(fs::is_directory(child->wrapperPath()));
        }
        EXPECT_EQ(targets.size(), c.listed.size());
        EXPECT_EQ(urls.size(), c.listed.size());
        // Listed again, each name finds a task it made the first time.
        sendListing(*listing, c.listed);
        EXPECT_EQ(children(*listing).size(), c.listed.size());
        for (const RVUrl::Ptr& child : made)
            dropTask(child);
        dropTask(listing);
        fs::remove_all(downloads() / "pub");
    }
}

// A server's folder inside itself without end is followed only so deep, and a folder download makes only so many
// tasks; each cut says so in the log of the listing it cut.
TEST_F(FolderListingTest, AFolderDownloadStopsAtItsDepthAndItsNumberOfEntries)
{
    session().setFolderDownloadBounds({3, 7});
    prompt->answers = {{PromptAnswer::firstButton, false}, {PromptAnswer::firstButton, false}};
    const RVUrl::Ptr root = listingTask();

    // Each listed "sub" lists a "sub" again, and one file beside it.
    std::vector<RVUrl::Ptr> listings{root};
    for (size_t level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        sendListing(*listings.back(), {"sub", "f.bin"});
        const RVUrl::Ptr sub = childNamed(*listings.back(), "sub");
        if (!sub)
            break;
        listings.push_back(sub);
    }
    ASSERT_EQ(listings.size(), 4u) << "folders are followed three levels below the first";
    EXPECT_EQ(children(*root).size(), 6u);
    EXPECT_EQ(logLinesHolding(*listings.back(), "3 levels deep"), 1u);
    for (size_t level = 0; level + 1 < listings.size(); ++level)
        EXPECT_EQ(logLinesHolding(*listings[level], "levels deep"), 0u) << level;

    // Seven tasks at most: one more name fits, the next ones do not, wherever they are listed.
    const RVUrl::Ptr first = listings[1];
    sendListing(*first, {"sub", "f.bin", "g.bin", "h.bin"});
    sendListing(*root, {"sub", "f.bin", "new.bin"});
    EXPECT_EQ(children(*root).size(), 7u);
    EXPECT_NE(childNamed(*first, "g.bin"), nullptr);
    EXPECT_EQ(childNamed(*first, "h.bin"), nullptr);
    EXPECT_EQ(childNamed(*root, "new.bin"), nullptr);
    EXPECT_EQ(logLinesHolding(*first, "at most 7 tasks"), 1u);
    EXPECT_EQ(logLinesHolding(*root, "at most 7 tasks"), 1u);
}

// The folder's address decoded, exactly one slash, the name escaped.
// The folder's escapes stay as they are (an escaped "/" is no step down), and the name is escaped whole.
TEST_F(FolderListingTest, AChildsAddressIsTheFolderOneSlashAndTheEscapedName)
{
    const struct {
        std::string folderUrl;
        std::string name;
        std::string childUrl;
    } cases[] = {
        {"ftp://127.0.0.1/pub", "with blank#1.bin", "ftp://127.0.0.1/pub/with%20blank%231.bin"},
        {"ftp://127.0.0.1/pub/", "with blank#1.bin", "ftp://127.0.0.1/pub/with%20blank%231.bin"},
        {"ftp://127.0.0.1:2121/my%20dir", "with blank#1.bin", "ftp://127.0.0.1:2121/my%20dir/with%20blank%231.bin"},
        {"ftp://127.0.0.1/a%2Fb%3Fc%2541%C3%A9", "with blank#1.bin",
         "ftp://127.0.0.1/a%2Fb%3Fc%2541%C3%A9/with%20blank%231.bin"},
        {"ftp://127.0.0.1/pub", "q?x%41+caf\u00e9.bin", "ftp://127.0.0.1/pub/q%3Fx%2541+caf%C3%A9.bin"},
    };
    defaults().setObject(true, "SecureConnection");
    KavoSettingsSingleton::setShowsMessage(true, downloadAllAction);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folderUrl + " " + c.name);
        const RVUrl::Ptr listing = listingTask(c.folderUrl);
        sendListing(*listing, {c.name});
        const std::vector<RVUrl::Ptr> made = children(*listing);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->urlValue(), c.childUrl);
        for (const RVUrl::Ptr& child : made)
            dropTask(child);
        dropTask(listing);
        fs::remove_all(downloads() / "pub");
    }
}

TEST_F(FolderListingTest, TheUserChoosesTheFilesOrCancels)
{
    enum class Asked { Nobody, Question, QuestionAndList };
    struct Case {
        const char* title;
        bool suppressedBefore;
        bool listingIsAFolderFile;
        std::optional<PromptAnswer> answer;
        std::optional<std::vector<bool>> ticks; // the file list's answer; none: cancelled
        Asked asked;
        std::vector<std::string> made;
        bool suppressedAfter;
    };
    const std::vector<std::string> all = {"a.bin", "b.bin", "c.bin"};
    const std::vector<Case> cases = {
        {"download all", false, false, PromptAnswer{PromptAnswer::firstButton, false}, std::nullopt, Asked::Question,
         all, false},
        {"download all, never ask again", false, false, PromptAnswer{PromptAnswer::firstButton, true}, std::nullopt,
         Asked::Question, all, true},
        {"asked never again before", true, false, std::nullopt, std::nullopt, Asked::Nobody, all, true},
        {"a folder inside a folder download", false, true, std::nullopt, std::nullopt, Asked::Nobody, all, false},
        {"select two",
         false,
         false,
         PromptAnswer{PromptAnswer::secondButton, false},
         std::vector<bool>{true, false, true},
         Asked::QuestionAndList,
         {"a.bin", "c.bin"},
         false},
        {"select, then cancel the list",
         false,
         false,
         PromptAnswer{PromptAnswer::secondButton, false},
         std::nullopt,
         Asked::QuestionAndList,
         {},
         false},
        {"cancel",
         false,
         false,
         PromptAnswer{PromptAnswer::thirdButton, false},
         std::nullopt,
         Asked::Question,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        KavoSettingsSingleton::setShowsMessage(c.suppressedBefore, downloadAllAction);
        const RVUrl::Ptr listing = listingTask("ftp://127.0.0.1/my%20pub");
        listing->setIsDirParentValue(c.listingIsAFolderFile);
        prompt->asked.clear();
        if (c.answer)
            prompt->answers.push_back(*c.answer);
        scriptedDialogs->ftpLists.clear();
        scriptedDialogs->ftpTicks.push_back(c.ticks);
        engine->calls.clear();

        sendListing(*listing, all);
        const std::vector<RVUrl::Ptr> made = children(*listing);
        EXPECT_EQ(TestSupport::fileNamesOf(made), c.made);
        EXPECT_EQ(engine->callsOf("AddJob").size(), c.made.size());
        EXPECT_EQ(prompt->messageKeys(),
                  c.asked == Asked::Nobody ? std::vector<std::string>{} : std::vector<std::string>{"msgLoadFTPFolder"});
        if (!prompt->asked.empty()) {
            EXPECT_EQ(prompt->asked[0].buttonKeys,
                      (std::vector<std::string>{"DownloadAllButton", "SelectButton", "CancelButton"}));
            EXPECT_EQ(prompt->asked[0].checkBoxKey, "DownloadAllAlwaysButton");
        }
        EXPECT_EQ(!KavoSettingsSingleton::showsMessageForAction(downloadAllAction), c.suppressedAfter);
        if (c.asked == Asked::QuestionAndList) {
            ASSERT_EQ(scriptedDialogs->ftpLists.size(), 1u);
            EXPECT_EQ(scriptedDialogs->ftpLists[0].first, "ftp://127.0.0.1/my pub");
            EXPECT_EQ(scriptedDialogs->ftpLists[0].second.size(), all.size());
        } else {
            EXPECT_TRUE(scriptedDialogs->ftpLists.empty());
        }
        // Only a listing that makes tasks makes their folder.
        EXPECT_EQ(fs::exists(downloads() / "pub"), !c.made.empty());

        for (const RVUrl::Ptr& child : made)
            dropTask(child);
        dropTask(listing);
        fs::remove_all(downloads() / "pub");
        scriptedDialogs->ftpTicks.clear();
        prompt->answers.clear();
    }
}

// Names "f-000.bin" ... for `count` numbers from `first`.
std::vector<std::string> numberedNames(size_t first, size_t count)
{
    std::vector<std::string> names;
    for (size_t i = first; i < first + count; ++i) {
        std::string number = std::to_string(i);
        names.push_back("f-" + std::string(3 - std::min<size_t>(3, number.size()), '0') + number + ".bin");
    }
    return names;
}

// Counts the passes of the main loop that find a listing half added: it reposts itself behind whatever the loop
// holds, so it runs between any two pieces of posted work. `atFirst` runs in the first such pass where `ready`
// holds.
class MidListingProbe {
public:
    explicit MidListingProbe(
        const TaskSession& session, std::function<void()> atFirst = {},
        std::function<bool()> ready = [] { return true; })
        : _session(session), _atFirst(std::move(atFirst)), _ready(std::move(ready))
    {
        post();
    }
    size_t passes() const { return _passes; }

private:
    void post()
    {
        QMetaObject::invokeMethod(
            &_context,
            [this] {
                if (_session.addsListedFiles()) {
                    ++_passes;
                    if (_atFirst && _ready())
                        std::exchange(_atFirst, nullptr)();
                }
                post();
            },
            Qt::QueuedConnection);
    }
    const TaskSession& _session;
    std::function<void()> _atFirst;
    std::function<bool()> _ready;
    QObject _context;
    size_t _passes = 0;
};

// A listing longer than a slice is added over several passes of the main loop, and makes exactly the tasks that
// adding it at once made: what exists, the bound, the note of the names left out and a listing that waits for the
// one before it all hold across slices. What exists is the store as it was when the listing came: a task made or
// deleted before its first name is added does not change what it adds.
TEST_F(FolderListingTest, ALongListingIsAddedInSlicesAndMakesWhatItMadeAtOnce)
{
    struct Case {
        const char* title;
        size_t bound;
        std::vector<std::string> before; // listed and added beforehand
        std::vector<std::vector<std::string>> listings; // handed over together
        std::vector<std::string> made; // every file's task afterwards
        size_t added; // jobs added by the listings
        std::string note; // in the listing's log once; none when empty
        std::vector<std::string> madeMeanwhile; // tasks made in the folder once the listings came
        std::vector<std::string> deletedMeanwhile; // tasks of `before` deleted once the listings came
    };
    std::vector<std::string> evens;
    for (const std::string& name : numberedNames(0, 300))
        if ((name[4] - '0') % 2 == 0)
            evens.push_back(name);
    std::vector<std::string> leadingOut = numberedNames(0, 300);
    for (size_t i = 0; i < leadingOut.size(); i += 50)
        leadingOut[i] = "../out-" + std::to_string(i) + ".bin";
    std::vector<std::string> leftIn;
    std::copy_if(leadingOut.begin(), leadingOut.end(), std::back_inserter(leftIn),
                 [](const std::string& name) { return !name.starts_with(".."); });
    std::sort(leftIn.begin(), leftIn.end());
    // f-020.bin's task deleted still counts; the second f-010.bin is the one made meanwhile.
    std::vector<std::string> changedMeanwhile = numberedNames(0, 300);
    std::erase(changedMeanwhile, "f-020.bin");
    changedMeanwhile.push_back("f-010.bin");
    std::sort(changedMeanwhile.begin(), changedMeanwhile.end());

    const std::vector<Case> cases = {
        {"every name new", 1000, {}, {numberedNames(0, 300)}, numberedNames(0, 300), 300, "", {}, {}},
        {"every other name exists", 1000, evens, {numberedNames(0, 300)}, numberedNames(0, 300), 150, "", {}, {}},
        {"the bound is hit in the second slice",
         280,
         {},
         {numberedNames(0, 300)},
         numberedNames(0, 280),
         280,
         "left out: 20.",
         {},
         {}},
        {"names that lead out of the folder among the rest", 1000, {}, {leadingOut}, leftIn, 294, "", {}, {}},
        {"a listing that comes while one is added waits for it",
         400,
         {},
         {numberedNames(0, 300), numberedNames(150, 300)},
         numberedNames(0, 400),
         400,
         "left out: 50.",
         {},
         {}},
        {"tasks made and deleted once the listing came",
         1000,
         {"f-020.bin", "f-021.bin"},
         {numberedNames(0, 300)},
         changedMeanwhile,
         298,
         "",
         {"f-010.bin"},
         {"f-020.bin"}},
    };
    KavoSettingsSingleton::setShowsMessage(true, downloadAllAction);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        session().setFolderDownloadBounds({TaskSession::FolderDownloadBounds::maxDepth, c.bound});
        const RVUrl::Ptr listing = listingTask();
        if (!c.before.empty())
            sendListing(*listing, c.before);
        engine->calls.clear();

        const MidListingProbe probe(session(), [&] {
            for (const std::string& name : c.madeMeanwhile)
                makeTask("pub/" + name, 2);
            for (const std::string& name : c.deletedMeanwhile)
                session().deleteTask(childNamed(*listing, name), false);
        });
        std::thread([&] {
            for (const std::vector<std::string>& names : c.listings)
                EXPECT_TRUE(engine->sendEvent(event(Names::UpdateFtpFolderListNotification, listing->uidValue(),
                                                    {{"fileList", entries(names)}})));
        }).join();
        EXPECT_TRUE(
            runLoopUntil([&] { return engine->callsOf("AddJob").size() >= c.added && !session().addsListedFiles(); },
                         std::chrono::seconds(60)));
        drainEvents();

        EXPECT_GT(probe.passes(), 0u) << "the main loop never ran while the listing was added";
        EXPECT_EQ(TestSupport::fileNamesOf(children(*listing)), c.made);
        EXPECT_EQ(engine->callsOf("AddJob").size(), c.added);
        EXPECT_EQ(logLinesHolding(*listing, "left out:"), c.note.empty() ? 0u : 1u);
        if (!c.note.empty()) {
            EXPECT_EQ(logLinesHolding(*listing, c.note), 1u);
        }
        EXPECT_FALSE(storeContext()->hasChanges());

        // The packages are in the folder; one save for all the tasks.
        for (const RVUrl::Ptr& child : children(*listing))
            tasker().deleteTask(child->uidValue());
        dropTask(listing);
        fs::remove_all(downloads() / "pub");
    }
}

// A folder download deleted while its listing is added makes no more tasks.
TEST_F(FolderListingTest, AFolderDownloadDeletedWhileItsListingIsAddedMakesNoMoreTasks)
{
    KavoSettingsSingleton::setShowsMessage(true, downloadAllAction);
    const RVUrl::Ptr listing = listingTask();
    engine->calls.clear();
    size_t addedBefore = 0;
    // Once its first names are tasks: before, the listing gathers the store's targets.
    const MidListingProbe probe(
        session(),
        [&] {
            addedBefore = engine->callsOf("AddJob").size();
            session().deleteTask(listing, false);
        },
        [&] { return !engine->callsOf("AddJob").empty(); });
    std::thread([&] {
        EXPECT_TRUE(engine->sendEvent(event(Names::UpdateFtpFolderListNotification, listing->uidValue(),
                                            {{"fileList", entries(numberedNames(0, 600))}})));
    }).join();
    EXPECT_TRUE(
        runLoopUntil([&] { return probe.passes() > 0 && !session().addsListedFiles(); }, std::chrono::seconds(60)));
    drainEvents();

    EXPECT_GT(addedBefore, 0u);
    EXPECT_LT(addedBefore, 600u);
    EXPECT_EQ(engine->callsOf("AddJob").size(), addedBefore);
    EXPECT_FALSE(storeContext()->hasChanges());
}

// A listing cut short by the program's end, asked to quit or not, leaves the tasks it made in the store.
TEST_F(FolderListingEndTest, AListingCutShortByTheProgramsEndLeavesTheTasksItMadeStored)
{
    const std::vector<std::pair<const char*, bool>> ends = {{"quit", true}, {"ended without quitting", false}};
    for (const auto& [title, quits] : ends) {
        SCOPED_TRACE(title);
        if (!app)
            launch();
        KavoSettingsSingleton::setShowsMessage(true, downloadAllAction);
        const RVUrl::Ptr listing = listingTask();
        engine->calls.clear();
        {
            bool halfAdded = false;
            const MidListingProbe probe(face().session(), [&] { halfAdded = true; });
            std::thread([&] {
                EXPECT_TRUE(engine->sendEvent(event(Names::UpdateFtpFolderListNotification, listing->uidValue(),
                                                    {{"fileList", entries(numberedNames(0, 600))}})));
            }).join();
            ASSERT_TRUE(runLoopUntil([&] { return halfAdded; }, std::chrono::seconds(60)));
        }
        const size_t added = engine->callsOf("AddJob").size();
        ASSERT_LT(added, 600u);
        if (quits)
            quit();
        else
            endDelegate();

        launch();
        EXPECT_EQ(urlTasks().size(), added + 1);
        for (const RVUrl::Ptr& task : urlTasks())
            tasker().deleteTask(task->uidValue());
        saveTasks();
        fs::remove_all(downloads() / "pub");
    }
}

// The list is reloaded at the first call and then at every fifth, while a listing adds its tasks.
TEST_F(FolderListingTest, TheTaskListIsReloadedOnTheFirstAndEveryFifthCall)
{
    recordingWindows->calls.clear();
    std::vector<int> reloadedAt;
    for (int call = 1; call <= 11; ++call) {
        const size_t before = recordingWindows->calls.size();
        session().reloadUI();
        if (recordingWindows->calls.size() > before)
            reloadedAt.push_back(call);
    }
    EXPECT_EQ(reloadedAt, (std::vector<int>{1, 6, 11}));
}

TEST_F(FolderListingTest, APathIsInItsTagsFolderOnlyDirectlyInsideIt)
{
    const RVTag::Ptr tag = tagger().tagWithName("Music");
    struct Case {
        const char* title;
        std::optional<std::string> tagFolder;
        std::string target;
        bool equal;
    };
    const std::string music = home.pathOf("Music");
    const std::vector<Case> cases = {
        {"directly inside", music, music + "/a.mp3", true},
        {"the tag folder with a closing slash", music + "/", music + "/a.mp3", true},
        {"the tag folder under ~", "~/Music", music + "/a.mp3", true},
        {"in a subfolder", music, music + "/album/a.mp3", false},
        {"elsewhere", music, downloads().string() + "/a.mp3", false},
        {"a tag without a folder", std::nullopt, music + "/a.mp3", false},
    };
    const RVUrl::Ptr task = makeTask("a.mp3", 9);
    task->addTagsObject(tag);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        tag->setPath(c.tagFolder);
        task->setDecodedTargetFilePath(c.target);
        EXPECT_EQ(tagging().isPathEqualToTags(task), c.equal);
    }
}

} // namespace
} // namespace AppTests
