// Media-library tags: a finished music or video file joins its tag's playlist when it completes, when it is given
// such a tag later and when its tag is marked; nothing else reaches the library. The library's playlists are M3U
// files in the music folder, each file listed once.
#include "Platform/MediaLibrary.h"
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "EventsFixture.h"
#include "Model/Tags/KavoTagger.h"

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace AppTests {
namespace {

namespace Names = EventsHandling;
using Added = std::pair<std::string, std::string>; // path, playlist

class RecordingLibrary : public Platform::MediaLibrary {
public:
    void addFileToPlaylist(const std::string& path, const std::string& playlist) override
    {
        added.emplace_back(path, playlist);
    }
    std::vector<Added> added;
};

class MediaLibraryTest : public EventsFixture {
protected:
    MediaLibraryTest() { Platform::MediaLibrary::setShared(library); }
    ~MediaLibraryTest() override { Platform::MediaLibrary::setShared(nullptr); }

    // A task in `state` whose file (written when `present`) is in the Downloads folder.
    RVUrl::Ptr taskWithFile(const std::string& name, int state, bool present = true)
    {
        const RVUrl::Ptr task = makeTask(name, state);
        if (present)
            std::ofstream(downloads() / name) << "media";
        return task;
    }
    RVTag::Ptr markedTag(const std::string& name)
    {
        const RVTag::Ptr tag = face().tagger()->tagWithName(name);
        KavoItunesIntegrationHelper::addMusicTag(tag);
        return tag;
    }

    std::shared_ptr<RecordingLibrary> library = std::make_shared<RecordingLibrary>();
};

TEST_F(MediaLibraryTest, AFinishedMediaFileGivenAMarkedTagJoinsItsPlaylist)
{
    struct Case {
        const char* title;
        std::string tag;
        bool marked;
        std::string file;
        int state;
        bool present;
        std::optional<std::string> playlist;
    };
    const std::vector<Case> cases = {
        {"the music tag", "Music", true, "song.MP3", 9, true, "Downloaded Music"},
        {"the movie tag", "Movies", true, "clip.mp4", 9, true, "Downloaded Video"},
        {"a tag of the user's", "Podcasts", true, "a.m4a", 9, true, "Podcasts"},
        {"quotes and backslashes pass as they are", "My \"best\" \\mix", true, "a\"b\\c.mp3", 9, true,
         "My \"best\" \\mix"},
        {"a tag that is not marked", "Talks", false, "b.mp3", 9, true, std::nullopt},
        {"not a media file", "Podcasts", true, "notes.txt", 9, true, std::nullopt},
        {"a queued task", "Podcasts", true, "queued.mp3", 5, true, std::nullopt},
        {"the file is gone", "Podcasts", true, "gone.mp3", 9, false, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        library->added.clear();
        const RVTag::Ptr tag = test.marked ? markedTag(test.tag) : face().tagger()->tagWithName(test.tag);
        const RVUrl::Ptr task = taskWithFile(test.file, test.state, test.present);
        task->addTagsObject(tag);
        if (test.playlist)
            EXPECT_EQ(library->added, (std::vector<Added>{{(downloads() / test.file).string(), *test.playlist}}));
        else
            EXPECT_TRUE(library->added.empty());
        dropTask(task);
    }
}

TEST_F(MediaLibraryTest, ACompletedDownloadJoinsThePlaylistsOfItsMarkedTags)
{
    const RVTag::Ptr podcasts = markedTag("Podcasts");
    const RVUrl::Ptr task = makeTask("episode.mp3", 2);
    task->addTagsObject(podcasts);
    task->setFileSizeValue(5);
    writePartial(*task, "media");
    EXPECT_TRUE(library->added.empty());
    send(event(Names::JobCompletedNotification, task->uidValue(),
               {{"seconds", int64_t(1)}, {"filesize", int64_t(5)}, {"actuallyloaded", int64_t(5)}}));
    ASSERT_EQ(task->stateValue(), 9);
    ASSERT_FALSE(library->added.empty());
    for (const Added& added : library->added)
        EXPECT_EQ(added, Added((downloads() / "episode.mp3").string(), "Podcasts"));
}

TEST_F(MediaLibraryTest, MarkingATagAddsItsFinishedTasksAndUnmarkingRemovesNothing)
{
    const RVTag::Ptr talks = face().tagger()->tagWithName("Talks");
    const RVUrl::Ptr finished = taskWithFile("one.mp3", 9);
    const RVUrl::Ptr deleted = taskWithFile("two.mp3", 9);
    deleted->setIsDeletedTaskValue(true);
    const RVUrl::Ptr running = taskWithFile("three.mp3", 2);
    for (const RVUrl::Ptr& task : {finished, deleted, running})
        task->addTagsObject(talks);
    EXPECT_TRUE(library->added.empty());

    KavoItunesIntegrationHelper::addMusicTag(talks);
    EXPECT_TRUE(KavoItunesIntegrationHelper::isMusicTag(*talks));
    EXPECT_EQ(defaults().arrayForKey("iTunesIntegrationTags"), Platform::Array{"Talks"});
    EXPECT_EQ(library->added, (std::vector<Added>{{(downloads() / "one.mp3").string(), "Talks"}}));
    // Marked already: nothing is added again.
    KavoItunesIntegrationHelper::addMusicTag(talks);
    EXPECT_EQ(library->added.size(), 1u);

    KavoItunesIntegrationHelper::removeMusicTag(*talks);
    EXPECT_FALSE(KavoItunesIntegrationHelper::isMusicTag(*talks));
    EXPECT_EQ(defaults().arrayForKey("iTunesIntegrationTags"), Platform::Array{});
    taskWithFile("four.mp3", 9)->addTagsObject(talks);
    EXPECT_EQ(library->added.size(), 1u);
}

// The library as the program has it: the playlist files.
class PlaylistFileTest : public MediaLibraryTest {
protected:
    PlaylistFileTest() { Platform::MediaLibrary::setShared(nullptr); }

    // The playlist's lines, none when it is missing.
    static std::vector<std::string> playlist(const std::filesystem::path& file)
    {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::filesystem::path music() const { return home.pathOf("Music"); }
};

TEST_F(PlaylistFileTest, ACompletedDownloadIsListedOnceInItsTagsPlaylistFile)
{
    const RVTag::Ptr podcasts = markedTag("Podcasts");
    const std::filesystem::path file = music() / "Playlists" / "Podcasts.m3u";
    // A playlist of the user's: its lines stay as they are.
    home.writeFile("Music/Playlists/Podcasts.m3u", "#EXTM3U\r\n/srv/old.mp3\r\n");
    const RVUrl::Ptr task = makeTask("episode.mp3", 2);
    task->addTagsObject(podcasts);
    task->setFileSizeValue(5);
    writePartial(*task, "media");
    send(event(Names::JobCompletedNotification, task->uidValue(),
               {{"seconds", int64_t(1)}, {"filesize", int64_t(5)}, {"actuallyloaded", int64_t(5)}}));
    ASSERT_EQ(task->stateValue(), 9);
    const std::string episode = (downloads() / "episode.mp3").string();
    EXPECT_EQ(playlist(file), (std::vector<std::string>{"#EXTM3U", "/srv/old.mp3", episode}));

    // Added again (a second tag switch, a restart): still listed once.
    KavoItunesIntegrationHelper::addTask(*task);
    EXPECT_EQ(playlist(file), (std::vector<std::string>{"#EXTM3U", "/srv/old.mp3", episode}));
    // Written in one step: nothing is left beside the playlist.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Podcasts.m3u"});
}

TEST_F(PlaylistFileTest, ThePlaylistLiesInTheUsersMusicFolderUnderASafeName)
{
    // The music folder the desktop names.
    home.writeFile(".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    struct Case {
        const char* title;
        std::string playlist;
        std::string path;
        std::optional<std::string> file; // below Tunes/Playlists; none: nothing written
    };
    const std::vector<Case> cases = {
        {"the music tag's playlist", "Downloaded Music", "/m/a.mp3", "Downloaded Music.m3u"},
        {"a slash stays in the name", "AC/DC", "/m/b.mp3", "AC_DC.m3u"},
        {"dots lead nowhere", "..", "/m/c.mp3", "...m3u"},
        {"a path with a line break is no line", "Lines", "/m/d\n/e.mp3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Platform::MediaLibrary::shared().addFileToPlaylist(c.path, c.playlist);
        const std::filesystem::path folder = home.pathOf("Tunes/Playlists");
        if (c.file)
            EXPECT_EQ(playlist(folder / *c.file), std::vector<std::string>{c.path});
        else
            EXPECT_FALSE(std::filesystem::exists(folder / (c.playlist + ".m3u")));
    }
    EXPECT_FALSE(std::filesystem::exists(music()));
}

// Whatever stands at the playlist's path and is no playlist to read (a fifo, a link to an endless device, a file
// too large, a dangling link, a file that cannot be read) is left as it is: nothing waits, nothing is read without
// end, and no file is written over what it held.
TEST_F(PlaylistFileTest, APlaylistPathHoldingNoPlaylistToReadIsLeftAsItIs)
{
    const std::filesystem::path folder = music() / "Playlists";
    const std::filesystem::path file = folder / "Podcasts.m3u";
    struct Case {
        const char* title;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }},
        {"oversized",
         [&] {
             home.writeFile("Music/Playlists/Podcasts.m3u", "#EXTM3U\n/srv/old.mp3\n");
             std::filesystem::resize_file(file, uintmax_t(64) << 20);
         }},
        {"dangling link", [&] { std::filesystem::create_symlink(folder / "elsewhere.m3u", file); }},
        {"unreadable",
         [&] {
             if (::geteuid() != 0) {
                 home.writeFile("Music/Playlists/Podcasts.m3u", "#EXTM3U\n/srv/old.mp3\n", 0);
             } else {
                 // Mode bits do not stop root: a file that opens but whose every read fails stands in.
                 std::filesystem::create_symlink("/proc/self/mem", file);
             }
         }},
    };
    // What stands at the path: its kind, size and where a link leads.
    const auto standing = [&] {
        struct stat info {};
        EXPECT_EQ(::lstat(file.c_str(), &info), 0);
        std::error_code error;
        return std::to_string(info.st_mode & S_IFMT) + " " + std::to_string(info.st_size) + " " +
               std::filesystem::read_symlink(file, error).string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        const std::string before = standing();
        Platform::MediaLibrary::shared().addFileToPlaylist("/m/a.mp3", "Podcasts");
        EXPECT_EQ(standing(), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    }
}

} // namespace
} // namespace AppTests
