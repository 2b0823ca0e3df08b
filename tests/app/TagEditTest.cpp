// A task's tags as the user edits them and our links in the tags' folders.
#include "TagsFixture.h"

#include "App/Session/TaskSession.h"
#include "App/Tags/TaskTagging.h"
#include "Model/Store/KavoTasker.h"
#include "support/TestData.h"

#include <QTemporaryDir>

#include <fstream>
#include <map>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFileBytes;
using NameList = std::vector<std::string>;

using TagEditTest = SessionTagsFixture;

// Each case tags a task, saves, and replaces the tags with setTags. A tag that leaves loses a
// rating point, a new one gains one and a kept one stays. An empty list puts on the default tag,
// which gains a point even if the task already had it.
TEST_F(TagEditTest, AnUnfinishedTaskGetsItsNewTagsAndNeverEndsWithoutOne)
{
    struct Case {
        const char* what;
        NameList before; // "" is the default tag
        NameList after;
        NameList carries;
        // In the first case a goes from 5 to 4, b stays at 5, and c, made by the edit, goes from 0
        // to 1. The keys also choose which tags start at 5.
        std::map<std::string, int> ratingChange;
    };
    const std::vector<Case> cases = {
        {"{a, b} to {b, c}", {"a", "b"}, {"b", "c"}, {"b", "c"}, {{"a", -1}, {"b", 0}, {"c", 1}, {"", 0}}},
        {"{a} to nothing", {"a"}, {}, {""}, {{"a", -1}, {"", 1}}},
        // The default tag stays on without being taken off first.
        {"{default, a} to nothing", {"", "a"}, {}, {""}, {{"a", -1}, {"", 1}}},
        {"{a} to {a}", {"a"}, {"a"}, {"a"}, {{"a", 0}, {"", 0}}},
    };
    // With false a missing tag comes back as null instead of being made, so the test cannot make c
    // before setTags does.
    const auto existing = [&](const std::string& name) {
        return tagger().tagWithName(name.empty() ? defaultName() : name, false);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RVUrl::Ptr task = makeTask("file.bin", 6);
        for (const std::string& name : c.before)
            task->addTagsObject(name.empty() ? tagger().defaultTag() : tag(name));
        // Tags there already start at 5; one made by the edit starts at 0.
        std::map<std::string, int> before;
        for (const auto& [name, change] : c.ratingChange) {
            const RVTag::Ptr t = existing(name);
            if (t)
                t->setRatingValue(5);
            before[name] = t ? 5 : 0;
        }
        // Saved first, so that unsaved changes found below can only come from setTags.
        session().SaveTasks();

        tagging().setTags(c.after, task);
        NameList expected;
        for (const std::string& name : c.carries)
            expected.push_back(name.empty() ? defaultName() : name);
        // tagNames sorts too, so the tags' order is not checked.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tagNames(*task), expected);
        for (const auto& [name, change] : c.ratingChange) {
            const RVTag::Ptr t = existing(name);
            ASSERT_TRUE(t) << name;
            EXPECT_EQ(int(t->ratingValue()) - before[name], change) << name;
        }
        EXPECT_FALSE(storeContext()->hasChanges());
        dropTask(task);
    }
}

// The entry in the removed tag's folder goes when it is another name for the task's file, by hard
// link or symbolic link. It stays when it leads to other bytes, or when it is the path the task
// itself records.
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
        const fs::path entry = tagFolder("removed") / "file.bin";
        fs::create_directories(entry.parent_path());
        const RVUrl::Ptr task = makeTask("file.bin", 9);
        // In the last case the download's only name is inside the removed tag's folder, so
        // clearing it would lose the file.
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

        tagging().clearLinksForTask(task, {removed});
        // lstat looks at the entry itself, so a symbolic link counts as there whatever it points
        // to.
        EXPECT_EQ(lstatOf(entry).has_value(), c.stays && c.there != There::Nothing);
        EXPECT_EQ(ReadFileBytes(file), "the download");
        EXPECT_EQ(ReadFileBytes(users), "the user's");

        // The cases share their names, and an entry left here would make the next create_hard_link
        // or create_symlink throw.
        fs::remove_all(tagFolder("removed"));
        fs::remove(downloads() / "file.bin");
        dropTask(task);
    }
}

// Dropping tag a takes away the path the task records, so the task must switch to the hard link in
// b's folder. The new tag c gets a symbolic link, as hard links cannot cross volumes.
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
    const fs::path inA = tagFolder("a") / "song.mp3";
    const fs::path inB = tagFolder("b") / "song.mp3";
    const fs::path inC = cFolder / "song.mp3";
    fs::create_directories(inA.parent_path());
    fs::create_directories(inB.parent_path());
    std::ofstream(inA) << "the song";
    fs::create_hard_link(inA, inB);
    const RVUrl::Ptr task = makeTask("song.mp3", 9);
    task->setDecodedTargetFilePath(inA.string());
    task->addTagsObject(a);
    task->addTagsObject(b);
    // Tag c is given its folder before the edit but is not put on the task; setTags is handed only
    // its name.
    tagIn("c", cFolder);
    session().SaveTasks();

    tagging().setTags({"b", "c"}, task);
    EXPECT_EQ(tagNames(*task), (NameList{"b", "c"}));
    EXPECT_EQ(task->targetFilePath(), inB.string());
    EXPECT_FALSE(lstatOf(inA));
    EXPECT_EQ(ReadFileBytes(inB), "the song");
    ASSERT_TRUE(fs::is_symlink(inC));
    // The link must lead to b's name: one to a's would dangle, since that name is gone.
    EXPECT_EQ(fs::read_symlink(inC), inB);
    EXPECT_FALSE(storeContext()->hasChanges());
}

} // namespace
} // namespace AppTests
