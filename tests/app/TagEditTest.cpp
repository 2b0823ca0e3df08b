// A task's tags as the user edits them, our links in the tags' folders, deleting tags and the tag table's
// notifications.
#include "TagsFixture.h"

#include "App/AppDelegate.h"
#include "App/Seams/NewTaskDialogSide.h"
#include "App/Session/TaskSession.h"
#include "App/Tags/TaskTagging.h"
#include "App/TaskList/VisibleTasks.h"
#include "Platform/NotificationCenter.h"
#include "support/TestData.h"

#include <QTemporaryDir>

#include <fstream>
#include <map>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFileBytes;
using NameList = std::vector<std::string>;

class TagDialogs : public NewTaskDialogSide {
public:
    int resetTagsCalls = 0;
    void resetTags() override { ++resetTagsCalls; }
};

class TagEditTest : public TagsFixture {
protected:
    TagEditTest() { dialogs = DialogSides::of(*tagDialogs); }
    // The controller ends before the dialogs it was given.
    ~TagEditTest() override { endDelegate(); }

    fs::path folderOf(const std::string& tag) const { return home.pathOf("tags/" + tag); }
    RVTag::Ptr tag(const std::string& name) { return tagIn(name, folderOf(name)); }
    std::string defaultName() { return app->tagger()->defaultTag()->name().value_or(""); }

    std::shared_ptr<TagDialogs> tagDialogs = std::make_shared<TagDialogs>();
};

TEST_F(TagEditTest, AnUnfinishedTaskGetsItsNewTagsAndNeverEndsWithoutOne)
{
    struct Case {
        const char* what;
        NameList before; // "" is the default tag
        NameList after;
        NameList carries;
        std::map<std::string, int> ratingChange;
    };
    const std::vector<Case> cases = {
        {"{a, b} to {b, c}", {"a", "b"}, {"b", "c"}, {"b", "c"}, {{"a", -1}, {"b", 0}, {"c", 1}, {"", 0}}},
        {"{a} to nothing", {"a"}, {}, {""}, {{"a", -1}, {"", 1}}},
        // The default tag stays on without being taken off first.
        {"{default, a} to nothing", {"", "a"}, {}, {""}, {{"a", -1}, {"", 1}}},
        {"{a} to {a}", {"a"}, {"a"}, {"a"}, {{"a", 0}, {"", 0}}},
    };
    const auto existing = [&](const std::string& name) {
        return app->tagger()->tagWithName(name.empty() ? defaultName() : name, false);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RVUrl::Ptr task = makeTask("file.bin", 6);
        for (const std::string& name : c.before)
            task->addTagsObject(name.empty() ? app->tagger()->defaultTag() : tag(name));
        // Tags there already start at 5; one made by the edit starts at 0.
        std::map<std::string, int> before;
        for (const auto& [name, change] : c.ratingChange) {
            const RVTag::Ptr t = existing(name);
            if (t)
                t->setRatingValue(5);
            before[name] = t ? 5 : 0;
        }
        app->session().SaveTasks();

        app->taskTagging().setTags(c.after, task);
        NameList expected;
        for (const std::string& name : c.carries)
            expected.push_back(name.empty() ? defaultName() : name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tagNames(*task), expected);
        for (const auto& [name, change] : c.ratingChange) {
            const RVTag::Ptr t = existing(name);
            ASSERT_TRUE(t) << name;
            EXPECT_EQ(int(t->ratingValue()) - before[name], change) << name;
        }
        EXPECT_FALSE(app->managedObjectContext()->hasChanges());
        dropTask(task);
    }
}

TEST_F(TagEditTest, ClearingARemovedTagTakesOnlyOurOwnLinkToTheFile)
{
    enum class There { Nothing, HardLink, LinkToTheFile, UsersFile, LinkToUsersFile, TheFileItself };
    struct Case {
        const char* what;
        There there;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"nothing", There::Nothing, false},
        {"a hard link", There::HardLink, false},
        {"a symbolic link to the file", There::LinkToTheFile, false},
        {"a user's file of the same name", There::UsersFile, true},
        {"a symbolic link to a user's file", There::LinkToUsersFile, true},
        {"the task's own file", There::TheFileItself, true},
    };
    const TestSupport::TempDir elsewhere("elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RVTag::Ptr removed = tag("removed");
        const fs::path entry = folderOf("removed") / "file.bin";
        fs::create_directories(entry.parent_path());
        const RVUrl::Ptr task = makeTask("file.bin", 9);
        const fs::path file = c.there == There::TheFileItself ? entry : downloads() / "file.bin";
        task->setDecodedTargetFilePath(file.string());
        std::ofstream(file) << "the download";
        const std::string users = elsewhere.writeFile("file.bin", "the user's");
        switch (c.there) {
        case There::Nothing:
        case There::TheFileItself:
            break;
        case There::HardLink:
            fs::create_hard_link(file, entry);
            break;
        case There::LinkToTheFile:
            fs::create_symlink(file, entry);
            break;
        case There::UsersFile:
            std::ofstream(entry) << "the user's";
            break;
        case There::LinkToUsersFile:
            fs::create_symlink(users, entry);
            break;
        }

        app->taskTagging().clearLinksForTask(task, {removed});
        EXPECT_EQ(lstatOf(entry).has_value(), c.stays && c.there != There::Nothing);
        EXPECT_EQ(ReadFileBytes(file), "the download");
        EXPECT_EQ(ReadFileBytes(users), "the user's");

        fs::remove_all(folderOf("removed"));
        fs::remove(downloads() / "file.bin");
        dropTask(task);
    }
}

TEST_F(TagEditTest, AFinishedFileFollowsItsTagsAcrossVolumes)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/kavo-tags-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    struct stat local {
    }, other{};
    ::stat(home.path().c_str(), &local);
    ::stat(shm.path().toLocal8Bit().constData(), &other);
    if (local.st_dev == other.st_dev)
        GTEST_SKIP() << "/dev/shm is on the temp folder's volume here";

    // The file lives in a's folder with a second name in b's; c's folder is on another volume.
    const RVTag::Ptr a = tag("a");
    const RVTag::Ptr b = tag("b");
    const fs::path cFolder = fs::path(shm.path().toStdString()) / "c";
    const fs::path inA = folderOf("a") / "song.mp3";
    const fs::path inB = folderOf("b") / "song.mp3";
    const fs::path inC = cFolder / "song.mp3";
    fs::create_directories(inA.parent_path());
    fs::create_directories(inB.parent_path());
    std::ofstream(inA) << "the song";
    fs::create_hard_link(inA, inB);
    const RVUrl::Ptr task = makeTask("song.mp3", 9);
    task->setDecodedTargetFilePath(inA.string());
    task->addTagsObject(a);
    task->addTagsObject(b);
    tagIn("c", cFolder);
    app->session().SaveTasks();

    app->taskTagging().setTags({"b", "c"}, task);
    EXPECT_EQ(tagNames(*task), (NameList{"b", "c"}));
    EXPECT_EQ(task->targetFilePath(), inB.string());
    EXPECT_FALSE(lstatOf(inA));
    EXPECT_EQ(ReadFileBytes(inB), "the song");
    ASSERT_TRUE(fs::is_symlink(inC));
    EXPECT_EQ(fs::read_symlink(inC), inB);
    EXPECT_FALSE(app->managedObjectContext()->hasChanges());
}

TEST_F(TagEditTest, DeletingTheSelectedTagsWaitsForTheUsersYes)
{
    struct Case {
        int answer;
        bool deleted;
    };
    for (const Case& c : {Case{PromptAnswer::secondButton, false}, Case{PromptAnswer::firstButton, true}}) {
        SCOPED_TRACE(c.answer);
        const RVTag::Ptr doomed = tag("doomed");
        const RVUrl::Ptr task = makeTask("file.bin", 9);
        task->addTagsObject(doomed);
        app->session().SaveTasks();
        app->viewState().setSelectedTags({doomed});
        app->rereadTags();
        prompt->asked.clear();
        prompt->answers = {PromptAnswer{c.answer, false}};
        const int resets = tagDialogs->resetTagsCalls;

        app->deleteTag();
        ASSERT_EQ(prompt->messageKeys(), NameList{"msgDeleteTag"});
        EXPECT_EQ(prompt->asked[0].buttonKeys, (NameList{"YesButton", "NoButton"}));
        EXPECT_EQ(app->tagger()->tagWithName("doomed", false) == nullptr, c.deleted);
        EXPECT_EQ(tagNames(*task), c.deleted ? NameList{defaultName()} : NameList{"doomed"});
        EXPECT_EQ(tagDialogs->resetTagsCalls - resets, c.deleted ? 1 : 0);
        const auto& tags = app->rvTags();
        EXPECT_EQ(std::find(tags.begin(), tags.end(), doomed) == tags.end(), c.deleted);

        app->viewState().setSelectedTags({});
        dropTask(task);
    }
}

// The answer the callers act on (false: they rebuild the list themselves) is whether the table's reload rebuilt it,
// as the real table does when the reload changes its selected tags; the table is asked to reload every time.
TEST_F(TagEditTest, TheTagTableReloadAnswersWhetherItRebuiltTheList)
{
    const RVTag::Ptr kept = tag("kept");
    VisibleTasks& visible = app->visibleTasks();
    const int reloads = tagWindows->tagTableReloads;
    struct Case {
        const char* reload;
        bool rebuilds;
    };
    for (const Case& c : {Case{"the same tags still selected", false}, Case{"the selected tags changed", true}}) {
        SCOPED_TRACE(c.reload);
        const QMetaObject::Connection table =
            QObject::connect(&visible, &VisibleTasks::tagsTableReloadRequested, &visible, [&] {
                if (c.rebuilds)
                    app->selectedTagsChanged({kept});
            });
        EXPECT_EQ(app->visibleTasks().reloadTagsTable(), c.rebuilds);
        QObject::disconnect(table);
    }
    EXPECT_EQ(tagWindows->tagTableReloads, reloads + 2);
}

TEST_F(TagEditTest, TheTagTableNotificationsReloadAndDeselectTags)
{
    auto& center = Platform::NotificationCenter::defaultCenter();

    // A tag made elsewhere (the preferences) reaches the list once the tags are read again.
    const auto made = app->managedObjectContext()->insertNewObject<RVTag>(RVTag::entityName);
    made->setName("made elsewhere");
    const auto listed = [&] {
        const auto& tags = app->rvTags();
        return std::find(tags.begin(), tags.end(), made) != tags.end();
    };
    ASSERT_FALSE(listed());
    const int reloads = tagWindows->tagTableReloads;
    app->reloadTags();
    EXPECT_TRUE(listed());
    EXPECT_EQ(tagWindows->tagTableReloads, reloads + 1);

    // Each deselect-all reaches the tag table with its sender, which the table checks is one of its views.
    const int tagView = 0;
    const int somethingElse = 0;
    center.postNotificationName("DeselectAllTagsNotification", &somethingElse);
    center.postNotificationName("DeselectAllTagsNotification", &tagView);
    EXPECT_EQ(tagWindows->deselectSenders, (std::vector<const void*>{&somethingElse, &tagView}));
}

} // namespace
} // namespace AppTests
