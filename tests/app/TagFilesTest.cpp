// A finished file in its tags' folders: moved into the first one on its own volume, linked into the others
// (hard links on the file's volume, symbolic links elsewhere), and tagged as the file manager shows tags.
#include "TagsFixture.h"

#include "App/Session/TaskSession.h"
#include "App/Tags/TaskTagging.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ExtendedAttributes.h"
#include "support/TestData.h"

#include <QTemporaryDir>

#include <fstream>
#include <map>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFileBytes;
namespace xattr = Platform::ExtendedAttributes;

// finishingTask sets up a tagged task with its bytes still in the package, and complete sends the
// finished event and waits, so a test can look at the files as soon as complete returns. Places
// are single letters that folderOf turns into folders.
class TagFilesTest : public SessionTagsFixture {
protected:
    // "A" and "B" are folders on the home folder's volume, "C" one on /dev/shm.
    fs::path folderOf(char place) const
    {
        return place == 'C' ? fs::path(shm.path().toStdString()) / "C"
                            : fs::path(home.pathOf("tags")) / std::string(1, place);
    }

    // Also false when /dev/shm cannot be used or a stat fails, so the caller skips instead of
    // failing.
    bool shmIsAnotherVolume() const
    {
        struct stat local {
        }, other{};
        return shm.isValid() && ::stat(home.path().c_str(), &local) == 0 &&
               ::stat(shm.path().toLocal8Bit().constData(), &other) == 0 && local.st_dev != other.st_dev;
    }

    // A running task in `folder` whose bytes are in its package, tagged with the places in order.
    RVUrl::Ptr finishingTask(const std::string& name, const fs::path& folder, const std::string& places)
    {
        const RVUrl::Ptr task = makeTask(name, 2);
        // Cases reuse one file name, so any package already there goes before createWrapper makes
        // the one that writePartial fills.
        removePackage(*task);
        fs::create_directories(folder);
        // Tag folders are made without their parents.
        fs::create_directories(home.pathOf("tags"));
        task->setDecodedTargetFilePath((folder / name).string());
        EXPECT_TRUE(task->createWrapper());
        writePartial(*task, "the bytes of " + name);
        // The order of the letters matters: the first one names the only folder the file may move
        // into.
        for (const char place : places)
            task->addTagsObject(tagIn(std::string(1, place), folderOf(place)));
        session().SaveTasks();
        return task;
    }

    // finishFileWork runs the main loop, waits up to five seconds for the thread pool and runs the
    // loop again, so that what the workers post back is handled before the checks.
    void complete(const RVUrl::Ptr& task)
    {
        send(event(EventsHandling::JobCompletedNotification, task->uidValue()));
        finishFileWork();
    }

    QTemporaryDir shm{QStringLiteral("/dev/shm/kavo-tagfiles-XXXXXX")};
};

// The file moves only into its first tag's folder, and only if that is on its own volume, the name
// is free there, the task is not relocated and the file is not already in one of its tags'
// folders. Otherwise it stays, and the tags' folders get links unless a user's file holds the
// name. In the CA case it stays in Downloads: A is not taken as a second choice.
TEST_F(TagFilesTest, TheFileMovesIntoItsFirstTagsFolderAndIsLinkedIntoTheOthers)
{
    if (!shmIsAnotherVolume())
        GTEST_SKIP() << "no second volume at /dev/shm here";
    enum class Entry { File, HardLink, SymbolicLink, UsersFile };
    struct Case {
        const char* what;
        std::string places; // the task's tags in order
        bool relocated;
        char startsIn; // 'D' for the Downloads folder, else a tag's place
        char usersFileIn; // a place holding a user's file of the same name, or 0
        char landsIn;
        std::map<char, Entry> entries;
    };
    const std::vector<Case> cases = {
        {"into the first tag's folder",
         "ABC",
         false,
         'D',
         0,
         'A',
         {{'A', Entry::File}, {'B', Entry::HardLink}, {'C', Entry::SymbolicLink}}},
        {"the first tag's folder is on another volume",
         "CA",
         false,
         'D',
         0,
         'D',
         {{'C', Entry::SymbolicLink}, {'A', Entry::HardLink}}},
        {"a relocated task stays", "AB", true, 'D', 0, 'D', {{'A', Entry::HardLink}, {'B', Entry::HardLink}}},
        {"already in one of its tags' folders", "AB", false, 'B', 0, 'B', {{'A', Entry::HardLink}, {'B', Entry::File}}},
        {"a user's file of the same name stays",
         "AB",
         false,
         'D',
         'B',
         'A',
         {{'A', Entry::File}, {'B', Entry::UsersFile}}},
        {"a user's file in the first tag's folder keeps its place",
         "AB",
         false,
         'D',
         'A',
         'D',
         {{'A', Entry::UsersFile}, {'B', Entry::HardLink}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "song.mp3";
        const fs::path start = c.startsIn == 'D' ? downloads() : folderOf(c.startsIn);
        // Put there before the download finishes, so the name is already taken when the file or
        // its link arrives.
        if (c.usersFileIn) {
            fs::create_directories(folderOf(c.usersFileIn));
            std::ofstream(folderOf(c.usersFileIn) / name) << "the user's";
        }
        const RVUrl::Ptr task = finishingTask(name, start, c.places);
        task->setIsRelocatedValue(c.relocated);

        complete(task);
        const fs::path landed = (c.landsIn == 'D' ? downloads() : folderOf(c.landsIn)) / name;
        EXPECT_EQ(task->targetFilePath(), landed.string());
        EXPECT_EQ(ReadFileBytes(landed), "the bytes of " + name);
        EXPECT_FALSE(storeContext()->hasChanges());
        for (const auto& [place, kind] : c.entries) {
            SCOPED_TRACE(place);
            const fs::path entry = folderOf(place) / name;
            switch (kind) {
            case Entry::File:
                EXPECT_EQ(entry, landed);
                break;
            case Entry::HardLink:
                // sameFile follows symbolic links, so without this line one would pass for a hard
                // link.
                EXPECT_FALSE(fs::is_symlink(entry));
                EXPECT_TRUE(sameFile(entry, landed));
                break;
            case Entry::SymbolicLink:
                ASSERT_TRUE(fs::is_symlink(entry));
                EXPECT_EQ(fs::read_symlink(entry), landed);
                break;
            case Entry::UsersFile:
                EXPECT_EQ(ReadFileBytes(entry), "the user's");
                break;
            }
        }
        // A move must leave nothing behind, not even a symbolic link, which lstat would find.
        if (c.startsIn == 'D' && c.landsIn != 'D') {
            EXPECT_FALSE(lstatOf(downloads() / name));
        }

        // A user's file left behind would hold the name in the next case, and the download would
        // not land where the table says.
        for (const char place : std::string("ABC"))
            fs::remove_all(folderOf(place));
        fs::remove(downloads() / name);
        dropTask(task);
    }
}

// The file ends with the user's own tag first and then the task's tags in order. The file in B's
// folder only shares the name, so it keeps Holiday although the task carries B.
TEST_F(TagFilesTest, TheFileAndItsOtherNamesCarryTheTasksTagsAndAUsersFileKeepsItsOwn)
{
    const fs::path probe = home.writeFile("probe", "");
    if (xattr::setFileTags(probe, {"probe"}) != xattr::Status::Done)
        GTEST_SKIP() << "no user attributes on the temp folder's file system";
    const std::string name = "clip.mkv";
    fs::create_directories(folderOf('B'));
    const fs::path users = folderOf('B') / name;
    std::ofstream(users) << "the user's";
    ASSERT_EQ(xattr::setFileTags(users, {"Holiday"}), xattr::Status::Done);
    const RVUrl::Ptr task = finishingTask(name, downloads(), "AB");
    // A tag the user gave the file stays; one of ours that the task no longer carries goes.
    const std::string defaultName = tagger().defaultTag()->name().value_or("");
    // These tags go on the file inside the package, since that is the one that ends up in A's
    // folder. Favourite must survive the move, while the default tag's name must go.
    ASSERT_EQ(xattr::setFileTags(*TaskWrapper(task->wrapperPath()).entry(name), {"Favourite", defaultName}),
              xattr::Status::Done);

    complete(task);
    const fs::path landed = folderOf('A') / name;
    ASSERT_EQ(task->targetFilePath(), landed.string());
    EXPECT_EQ(xattr::fileTags(landed), (std::vector<std::string>{"Favourite", "A", "B"}));
    EXPECT_EQ(xattr::fileTags(users), std::vector<std::string>{"Holiday"});
}

// Both calls are made while the task exists, one by id and one by pointer, but it is deleted
// before finishFileWork runs the loop. The late work must then neither move the file nor link it.
TEST_F(TagFilesTest, ATaskGoneBeforeTheQueuedWorkRunsIsLeftAlone)
{
    const RVUrl::Ptr task = makeTask("gone.bin", 9);
    const fs::path file = downloads() / "gone.bin";
    std::ofstream(file) << "finished";
    task->addTagsObject(tagIn("A", folderOf('A')));
    session().SaveTasks();

    tagging().applyTagsAfterDownloadComplete(task->uidValue());
    tagging().updateSystemTagsForTask(task);
    tasker().deleteTask(task->uidValue());
    finishFileWork();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(lstatOf(folderOf('A') / "gone.bin"));
}

} // namespace
} // namespace AppTests
