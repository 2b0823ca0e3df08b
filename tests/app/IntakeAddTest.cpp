// The silent add: start types, folders, tags, connections, and what the engine's job receives.
#include "IntakeFixture.h"

#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/LocalizedStrings.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace AppTests {
namespace {

using Platform::Dictionary;
namespace fs = std::filesystem;

// Gives back the whole content as one string. A file that can't be opened also gives an empty
// string, in which a search for forbidden text finds nothing, so a caller has to check that the
// file exists before relying on such a search.
std::string fileText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorts the names so that a comparison doesn't depend on the order in which the task holds its
// tags. The expected list has to be sorted the same way. A tag without a name counts as an empty
// string.
std::vector<std::string> tagNames(const RVTask::Ptr& task)
{
    std::vector<std::string> names;
    for (const RVTag::Ptr& tag : task->tags())
        names.push_back(tag->name().value_or(""));
    std::sort(names.begin(), names.end());
    return names;
}

using IntakeAddTest = IntakeFixture;

// Each case is checked twice, on the stored task and on the job the engine was handed, because the
// two describe a scheduled start differently.
TEST_F(IntakeAddTest, StartTypesGiveTheStateAndTheJobsStartFlags)
{
    struct Case {
        const char* title;
        // An absent value stands for parameters without the key, which is a case of its own beside
        // the numbers.
        Platform::Value startType;
        int state;
        bool suspended;
        bool scheduled;
    };
    const std::vector<Case> cases = {
        {"no start type starts at once", {}, TaskState::queued, false, false},
        {"immediately", 1, TaskState::queued, false, false},
        {"manually", 0, TaskState::suspended, true, false},
        {"scheduled", 2, TaskState::scheduled, false, true},
        {"an unknown type starts at once", 7, TaskState::queued, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Dictionary params{{"url", "http://127.0.0.1/file.bin"}, {"savePath", folder.string()}};
        if (!c.startType.isAbsent())
            params["startType"] = c.startType;
        // The address is the same in every case, and the add must still return a task each time.
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->stateValue(), c.state);
        EXPECT_EQ(task->isSuspendedValue(), c.suspended);
        EXPECT_EQ(task->isScheduledValue(), c.scheduled);
        EXPECT_TRUE(task->createTime());
        // The job is looked up by the task's uid: the two share one number, which is how later
        // engine calls can be matched to the task.
        const DownloadEntity* job = engine->added(task->uidValue());
        ASSERT_TRUE(job);
        // A scheduled job must also be held back at first. Start type 2 gives a task whose
        // suspended flag is false, yet its job has both startSuspended and isScheduled true; type
        // 0 sets only startSuspended.
        EXPECT_EQ(job->startSuspended, c.suspended || c.scheduled);
        EXPECT_EQ(job->isScheduled, c.scheduled);
    }
}

TEST_F(IntakeAddTest, TheEngineGetsTheJobAsTheTaskDescribesIt)
{
    // The address carries a leading blank, an inner blank, a backslash and a line break, so one
    // add shows both the trimming and the escaping.
    const RVUrl::Ptr task = add({{"url", " http://127.0.0.1:8080/dir/a b.zip\\\n"},
                                 {"savePath", folder.string()},
                                 {"threadsCount", 4},
                                 {"referrer", "http://127.0.0.1/page"},
                                 {"cookie", "a=1; b=2"},
                                 {"comment", "from a test"},
                                 {"sender", "new"},
                                 {"useAuthorization", true},
                                 {"userName", "anna"},
                                 {"userPassword", "secret"}});
    ASSERT_TRUE(task);
    const uint32_t uid = task->uidValue();
    // Compares the whole log, so an extra call or another order fails too: one id is drawn first,
    // then one job is added under the task's uid.
    EXPECT_EQ(engine->opsLog(), (std::vector<std::string>{"NewJobId 0", "AddJob " + std::to_string(uid)}));
    const DownloadEntity* job = engine->added(uid);
    ASSERT_TRUE(job);
    // The trailing backslash and line break are gone, the blank escaped.
    EXPECT_EQ(job->url, "http://127.0.0.1:8080/dir/a%20b.zip");
    EXPECT_EQ(job->server, "127.0.0.1");
    EXPECT_EQ(job->port, 8080);
    // The object is the path without its leading slash, and it stays escaped, unlike the file name
    // on disk.
    EXPECT_EQ(job->object, "dir/a%20b.zip");
    EXPECT_EQ(job->protocol, 1);
    EXPECT_EQ(job->threadsCount, 4);
    EXPECT_EQ(job->referrer, "http://127.0.0.1/page");
    // The one cookie text is split at the semicolon and the blank after it is dropped, while the
    // task itself still returns the text undivided.
    EXPECT_EQ(job->cookies, (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_TRUE(job->useAuthorization);
    EXPECT_EQ(job->user, "anna");
    EXPECT_EQ(job->password, "secret");
    // The engine writes inside the task's package, whereas targetFilePath below names the place in
    // the chosen folder. Both use the unescaped name, "a b.zip".
    EXPECT_EQ(job->targetPath, (fs::path(task->wrapperPath()) / "a b.zip").string());
    EXPECT_FALSE(job->startSuspended);

    EXPECT_EQ(task->targetFilePath(), (folder / "a b.zip").string());
    EXPECT_EQ(task->comment(), "from a test");
    EXPECT_TRUE(task->isSuportResumeValue());
    EXPECT_FALSE(task->isRelocatedValue());
    EXPECT_EQ(task->cookies(), "a=1; b=2");
    // Written enciphered into the package.
    ASSERT_TRUE(fs::exists(task->cookiesPath()));
    EXPECT_EQ(fileText(task->cookiesPath()).find("a=1"), std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(task->wrapperPath()) / "download.plist"));
    // The password is kept enciphered, never in the package's description.
    EXPECT_EQ(task->userPassword(), std::nullopt);
    EXPECT_EQ(fileText(fs::path(task->wrapperPath()) / "download.plist").find("secret"), std::string::npos);
    // The tag table counts the new task once the list hears of it.
    EXPECT_TRUE(runLoopUntil([&] {
        return std::find(recordingWindows->calls.begin(), recordingWindows->calls.end(), "reloadTagsTable") !=
               recordingWindows->calls.end();
    }));
    // The lookup uses the cleaned and escaped address, so that is the form the store has to know
    // the task by.
    EXPECT_TRUE(face().tasker()->isUrlExist("http://127.0.0.1:8080/dir/a%20b.zip"));
}

TEST_F(IntakeAddTest, ATaskTheEngineRefusesStaysStored)
{
    // Makes the engine's AddJob call fail. The add must still return the task, with its record and
    // its package folder kept.
    engine->failing = {"AddJob"};
    const RVUrl::Ptr task = add({{"url", "http://127.0.0.1/file.bin"}, {"savePath", folder.string()}});
    ASSERT_TRUE(task);
    EXPECT_EQ(taskCount(), 1u);
    EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
}

TEST_F(IntakeAddTest, NothingIsAddedWithoutAUrlOrForAMagnetLink)
{
    // A list under "urls" doesn't stand in for "url", and a number isn't taken as an address.
    EXPECT_FALSE(addTask({{"urls", Platform::Array{"http://127.0.0.1/a"}}}));
    EXPECT_FALSE(addTask({{"url", 5}}));
    // Has to come before the magnet links: the first two refusals are silent, and only the magnet
    // ones ask anything.
    EXPECT_TRUE(prompt->asked.empty());
    EXPECT_FALSE(addTask({{"url", "magnet:?xt=urn:btih:0123456789abcdef"}}));
    // A leading blank and capital letters must not hide the magnet scheme.
    EXPECT_FALSE(addTask({{"url", " MAGNET:?xt=urn:btih:0123456789abcdef"}}));
    EXPECT_EQ(prompt->messageKeys(), (std::vector<std::string>{"msgUnsupportedAlert", "msgUnsupportedAlert"}));
    EXPECT_EQ(prompt->asked.front().buttonKeys, std::vector<std::string>{"OKButton"});
    EXPECT_EQ(prompt->asked.front().style, PromptStyle::Informational);
    EXPECT_EQ(taskCount(), 0u);
    // No job id was even drawn.
    EXPECT_TRUE(engine->calls.empty());
}

TEST_F(IntakeAddTest, TheTargetFolderFollowsTheChosenFolderTheSavePathOrTheFirstTag)
{
    const fs::path other = folder.parent_path() / "other";
    const fs::path video = home.pathOf("video");
    const std::string defaultFolder = face().tagger()->defaultTag()->path().value_or("");
    // An empty default would make the cases that fall back to it compare against nothing useful.
    ASSERT_FALSE(defaultFolder.empty());
    struct Case {
        const char* title;
        Dictionary params;
        std::string folder;
        // True only where ChangedTargetFolder is set and a usable folder results. A save path
        // alone moves the target but leaves this false, and so does a chosen folder that is
        // relative.
        bool relocated;
    };
    const std::vector<Case> cases = {
        {"nothing chosen: the default tag's folder", {}, defaultFolder, false},
        {"a chosen folder", {{"ChangedTargetFolder", true}, {"folder", other.string()}}, other.string(), true},
        {"the save path wins over the chosen folder",
         {{"ChangedTargetFolder", true}, {"folder", other.string()}, {"savePath", folder.string()}},
         folder.string(),
         true},
        {"a page's path with its video address",
         {{"ChangedTargetFolder", true}, {"folder", other.string()}, {"ytUrl", "x"}, {"path", video.string()}},
         video.string(),
         true},
        {"a save path alone", {{"savePath", folder.string()}}, folder.string(), false},
        {"a folder given without choosing it is not taken", {{"folder", other.string()}}, defaultFolder, false},
        {"a save path with a way back up", {{"savePath", other.string() + "/../chosen/"}}, folder.string(), false},
        {"a relative folder is not taken",
         {{"ChangedTargetFolder", true}, {"folder", "relative/dir"}},
         defaultFolder,
         false},
        {"the first tag's folder", {{"tags", Platform::Array{"Work", "Music"}}}, downloads().string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Dictionary params = c.params;
        params["url"] = "http://127.0.0.1/file.bin";
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->targetFolder(), c.folder);
        EXPECT_EQ(task->isRelocatedValue(), c.relocated);
        // The folder must exist after the add, whichever rule picked it.
        EXPECT_TRUE(fs::is_directory(c.folder));
    }
}

TEST_F(IntakeAddTest, TagsAreTheGivenOnesOrTheAutomaticOnes)
{
    const std::string movies = Platform::localizedStringForKey("TagMovie");
    const std::string other = Platform::localizedStringForKey("TagOther");
    struct Case {
        const char* title;
        std::string url;
        // Kept as a general value, not an array, so that an absent list, an empty one and a plain
        // text can all be passed.
        Platform::Value tags;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"given tags, one of them new", "http://127.0.0.1/a.bin", Platform::Array{"Work", movies}, {movies, "Work"}},
        {"an empty list takes the automatic tags", "http://127.0.0.1/film%20one.mp4", Platform::Array{}, {movies}},
        {"no list either", "http://127.0.0.1/film.MKV", {}, {movies}},
        {"no rule holds: the default tag", "http://127.0.0.1/notes.xyz", {}, {other}},
        {"a text is no list", "http://127.0.0.1/notes.xyz", "Work", {other}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Read afresh for each case, since earlier cases have already raised the count.
        const uint32_t moviesRating = face().tagger()->tagWithName(movies, false)->ratingValue();
        Dictionary params{{"url", c.url}, {"savePath", folder.string()}};
        if (!c.tags.isAbsent())
            params["tags"] = c.tags;
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        // The place of the localized name beside "Work" depends on the language, so the order
        // written in the table can't be relied on.
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tagNames(task), expected);
        const bool tagged = std::find(expected.begin(), expected.end(), movies) != expected.end();
        // The rating rises by exactly one when the task gets the movie tag, given or automatic,
        // and stays put otherwise.
        EXPECT_EQ(face().tagger()->tagWithName(movies, false)->ratingValue(), moviesRating + (tagged ? 1 : 0));
    }
    // The first case named this tag in its list, so it must now be known to the tagger, and
    // checked.
    ASSERT_TRUE(face().tagger()->tagWithName("Work", false));
    EXPECT_TRUE(face().tagger()->tagWithName("Work", false)->isChecked().toBool());
}

// The given number comes first, then the saved one, then 2. The result is held between 1 and 255:
// 300 becomes 255 and 0 becomes 1, while "many" counts as not given and ends at 2.
TEST_F(IntakeAddTest, ConnectionsComeFromTheParametersThenTheSavedDefaults)
{
    struct Case {
        const char* title;
        Platform::Value given;
        Platform::Value saved;
        int expected;
    };
    const std::vector<Case> cases = {
        {"none anywhere", {}, {}, 2},     {"the saved defaults", {}, 6, 6},
        {"the parameters win", 4, 6, 4},  {"more than a job takes", 300, {}, 255},
        {"none at all is one", 0, {}, 1}, {"not a number", "many", {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Written in every case, with an empty value where nothing is saved, so that the 6 of an
        // earlier case can't reach a later one.
        defaults().setObject(c.saved.isAbsent() ? Platform::Value() : Dictionary{{"ThreadsCount", c.saved}},
                             "NewTaskDefaults");
        Dictionary params{{"url", "http://127.0.0.1/file.bin"}, {"savePath", folder.string()}};
        if (!c.given.isAbsent())
            params["threadsCount"] = c.given;
        const RVUrl::Ptr task = add(params);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->threadsCountValue(), c.expected);
    }
}

TEST_F(IntakeAddTest, SwitchToAllTasksShowsEveryTaskAfterAnAdd)
{
    KavoSettingsSingleton::setSettingObject(true, "SwitchToAllTasks");
    // Starts from a filter other than 0; otherwise the check below would hold even if the add
    // switched nothing.
    face().visibleTasks().setCurrentFilter(3);
    ASSERT_TRUE(add({{"url", "http://127.0.0.1/file.bin"}, {"savePath", folder.string()}}));
    EXPECT_EQ(face().visibleTasks().currentFilter(), 0);
    // The window's filter control must be told as well, or it would go on showing the old choice.
    EXPECT_NE(std::find(recordingWindows->calls.begin(), recordingWindows->calls.end(), "setStateFilterControl 0"),
              recordingWindows->calls.end());
}

} // namespace
} // namespace AppTests
