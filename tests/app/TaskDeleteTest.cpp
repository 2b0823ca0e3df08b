// Deleting tasks: the package of an unfinished download always goes, a finished file only when asked, and then
// to the Trash with its own links in tag folders; same-named items of the user or of other tasks stay.
#include "TaskControlFixture.h"

#include "Model/Tags/KavoTagger.h"
#include "support/TestData.h"

#include <QtCore/QFile>

#include <set>

namespace AppTests {
namespace {

namespace fs = std::filesystem;

class TaskDeleteTest : public TaskControlFixture {
protected:
    fs::path trash() const { return home.pathOf(".local/share/Trash"); }

    // The original paths of what the Trash holds, from its information files.
    std::set<std::string> trashed() const
    {
        std::set<std::string> paths;
        std::error_code error;
        for (const fs::directory_entry& info : fs::directory_iterator(trash() / "info", error)) {
            std::ifstream in(info.path());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("Path=", 0) == 0)
                    paths.insert(
                        QByteArray::fromPercentEncoding(QByteArray::fromStdString(line.substr(5))).toStdString());
        }
        return paths;
    }

    RVTag::Ptr tagWithFolder(const std::string& name)
    {
        const RVTag::Ptr tag = face().tagger()->tagWithName(name);
        const fs::path folder = home.pathOf("Tags/" + name);
        fs::create_directories(folder);
        tag->setPath(folder.string());
        return tag;
    }
};

TEST_F(TaskDeleteTest, TheFilesThatGoWithATask)
{
    struct Case {
        const char* name;
        int state;
        bool withFiles;
        bool fileTrashed;
    };
    const Case cases[] = {
        {"unfinished, without files: the package still goes", 6, false, false},
        {"unfinished, with files", 11, true, false},
        {"finished, without files: the file stays", 9, false, false},
        {"finished, with files", 9, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RVUrl::Ptr task =
            c.state == 9 ? makeFinishedTask("file.bin", "the download") : makeTask("file.bin", c.state);
        if (c.state != 9) {
            writePartial(*task, "partial");
            // The name the download would take is held by a file of the user's.
            std::ofstream(downloads() / "file.bin") << "the user's";
        }
        const uint32_t uid = task->uidValue();
        engine->calls.clear();

        face().deleteTasks({uid}, c.withFiles);
        EXPECT_FALSE(fs::exists(downloads() / "file.bin.kavo"));
        EXPECT_EQ(fs::exists(downloads() / "file.bin"), !c.fileTrashed);
        EXPECT_EQ(trashed(),
                  c.fileTrashed ? std::set<std::string>{(downloads() / "file.bin").string()} : std::set<std::string>{});
        const std::vector<RecordingEngine::Call> deletes = engine->callsOf("DeleteJob");
        ASSERT_EQ(deletes.size(), 1u);
        EXPECT_EQ(deletes[0].job, uid);
        EXPECT_EQ(deletes[0].number, c.withFiles || c.state != 9 ? 1 : 0);
        EXPECT_EQ(face().tasker()->taskWithUID(uid), nullptr);
        EXPECT_FALSE(storeContext()->hasChanges());
        EXPECT_EQ(scriptedWindows->deselections, 1);

        scriptedWindows->deselections = 0;
        fs::remove_all(downloads() / "file.bin");
        fs::remove_all(trash());
    }
}

TEST_F(TaskDeleteTest, AFinishedFileGoesToTheTrashWithItsOwnLinksOnly)
{
    const RVUrl::Ptr task = makeFinishedTask("song.mp3", "the song");
    const fs::path file = *task->targetFilePath();
    const RVTag::Ptr music = tagWithFolder("Music");
    const RVTag::Ptr favourites = tagWithFolder("Favourites");
    const RVTag::Ptr party = tagWithFolder("Party");
    tagWithFolder("Jazz"); // not the task's
    task->addTagsObject(music);
    task->addTagsObject(favourites);
    task->addTagsObject(party);
    saveTasks();
    const fs::path tags = home.pathOf("Tags");
    fs::create_hard_link(file, tags / "Music/song.mp3");
    fs::create_symlink(file, tags / "Favourites/song.mp3");
    // Same-named, but not this task's: another task's link, and a user's file in a tag the task does not have.
    const std::string otherSong = home.writeFile("Elsewhere/song.mp3", "another song");
    fs::create_symlink(otherSong, tags / "Party/song.mp3");
    home.writeFile("Tags/Jazz/song.mp3", "the user's song");

    face().deleteTasks({task->uidValue()}, true);
    EXPECT_EQ(trashed(), (std::set<std::string>{file.string(), (tags / "Music/song.mp3").string(),
                                                (tags / "Favourites/song.mp3").string()}));
    for (const fs::path& gone : {file, tags / "Music/song.mp3", tags / "Favourites/song.mp3"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    EXPECT_EQ(fs::read_symlink(tags / "Party/song.mp3"), otherSong);
    EXPECT_EQ(TestSupport::ReadFileBytes(otherSong), "another song");
    EXPECT_EQ(TestSupport::ReadFileBytes((tags / "Jazz/song.mp3").string()), "the user's song");
}

} // namespace
} // namespace AppTests
