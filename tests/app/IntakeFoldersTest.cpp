// Target folders of new tasks: the volumes they lie on are recorded for mounting again, and a folder on a
// removable volume that is gone sends the task to the Downloads folder.
#include "SessionFixture.h"

#include "App/Folders/MountSources.h"
#include "App/Folders/TargetFolders.h"
#include "Platform/BurstScope.h"
#include "Platform/UserDefaults.h"

#include <fstream>
#include <unistd.h>

namespace AppTests {
namespace {

using Platform::Dictionary;
using Platform::Volumes::Volume;
namespace fs = std::filesystem;

Volume localVolume(const std::string& mountPoint, std::optional<std::string> uuid, bool startup = false)
{
    Volume volume;
    volume.mountPoint = mountPoint;
    volume.url = "file://" + mountPoint + "/";
    volume.uuid = std::move(uuid);
    volume.isStartup = startup;
    return volume;
}

Volume networkVolume(const std::string& mountPoint, const std::string& url)
{
    Volume volume;
    volume.mountPoint = mountPoint;
    volume.url = url;
    volume.isNetwork = true;
    return volume;
}

class IntakeFoldersTest : public SessionFixture {
protected:
    void SetUp() override
    {
        launch();
        std::filesystem::create_directories(folder);
        targetFolders().mountSources().setVolumeLookup([this](const fs::path& path) -> std::optional<Volume> {
            lookedUp.push_back(path);
            for (const auto& [root, volume] : volumes)
                if (path.string().starts_with(root))
                    return volume;
            return std::nullopt;
        });
    }

    // The scripted volumes, by the folder they hold.
    std::vector<std::pair<std::string, Volume>> volumes;
    std::vector<fs::path> lookedUp;
};

TEST_F(IntakeFoldersTest, EachVolumeIsRecordedOnceAndNeverTheStartupVolume)
{
    // "/missing" lies on no volume the lookup knows.
    volumes = {
        {"/home", localVolume("/", "ROOT-0000", true)},
        {"/media/u/stick", localVolume("/media/u/stick", "ABCD-1234")},
        {"/media/u/card", localVolume("/media/u/card", "ABCD-1234")},
        {"/run/shm", localVolume("/run/shm", std::nullopt)},
        {"/net/share", networkVolume("/net/share", "smb://server/share")},
        {"/net/again", networkVolume("/net/again", "smb://server/share")},
    };
    for (const char* path : {"/home/u/a.zip", "/media/u/stick/Movies/a.zip", "/media/u/card/b.zip", "/run/shm/c.zip",
                             "/net/share/d.zip", "/net/again/e.zip", "/missing/f.zip", "/media/u/stick/g.zip"})
        targetFolders().validateMountSourceWithPath(path);

    // The folder of each path is looked up.
    ASSERT_EQ(lookedUp.size(), 8u);
    EXPECT_EQ(lookedUp[1], fs::path("/media/u/stick/Movies"));
    const Platform::Array expected = {
        Dictionary{{"DiskID", "ABCD-1234"}, {"mountPath", "/media/u/stick"}, {"Type", "DiskID"}},
        Dictionary{{"KavoURLMount", "smb://server/share"}, {"Type", "URL"}},
    };
    EXPECT_EQ(defaults().arrayForKey("KavoMountSource"), expected);
    // Written to the file at once.
    EXPECT_EQ(Platform::UserDefaults(defaults().file()).arrayForKey("KavoMountSource"), expected);
}

// In a burst a folder's volume is looked up once, as soon as there is one: what is recorded stays as without it.
TEST_F(IntakeFoldersTest, InABurstEachFolderIsLookedUpUntilItsVolumeIsFound)
{
    volumes = {{"/media/u/stick", localVolume("/media/u/stick", "ABCD-1234")}};
    {
        Platform::BurstScope burst;
        targetFolders().validateMountSourceWithPath("/media/u/stick/a/1.zip");
        targetFolders().validateMountSourceWithPath("/net/later/2.zip");
        // The folder's volume comes in the middle of the burst.
        volumes.push_back({"/net/later", networkVolume("/net/later", "smb://server/later")});
        for (const char* path : {"/net/later/3.zip", "/media/u/stick/a/4.zip", "/net/later/5.zip"})
            targetFolders().validateMountSourceWithPath(path);
    }
    EXPECT_EQ(lookedUp, (std::vector<fs::path>{"/media/u/stick/a", "/net/later", "/net/later"}));
    EXPECT_EQ(defaults().arrayForKey("KavoMountSource"),
              (Platform::Array{
                  Dictionary{{"DiskID", "ABCD-1234"}, {"mountPath", "/media/u/stick"}, {"Type", "DiskID"}},
                  Dictionary{{"KavoURLMount", "smb://server/later"}, {"Type", "URL"}},
              }));
    // The next burst looks again.
    Platform::BurstScope next;
    targetFolders().validateMountSourceWithPath("/media/u/stick/a/6.zip");
    EXPECT_EQ(lookedUp.size(), 4u);
}

TEST_F(IntakeFoldersTest, AMountSourceHoldsOnlyPathsInsideItsWholeFolder)
{
    defaults().setObject(
        Platform::Array{
            Dictionary{{"KavoURLMount", "smb://server/share"}, {"Type", "URL"}},
            Dictionary{{"DiskID", "ABCD-1234"}, {"mountPath", "/media/u/stick"}, {"Type", "DiskID"}},
            Dictionary{{"DiskID", "EEEE-0000"}, {"mountPath", "/media/u/stick/inner"}, {"Type", "DiskID"}},
        },
        "KavoMountSource");
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/media/u/stick/Movies/a.zip", "ABCD-1234"},
        {"/media/u/stick", "ABCD-1234"},
        {"/media/u/stick/inner/x", "ABCD-1234"}, // the first entry that holds it
        {"/media/u/stick2/a.zip", std::nullopt},
        {"/media/u", std::nullopt},
        {"/home/u/a.zip", std::nullopt},
    };
    for (const auto& [path, diskId] : cases) {
        SCOPED_TRACE(path);
        const std::optional<Dictionary> source = targetFolders().isPathMounting(path);
        EXPECT_EQ(source ? std::optional<std::string>(Platform::lookup(*source, "DiskID").toString()) : std::nullopt,
                  diskId);
    }
}

TEST_F(IntakeFoldersTest, ANewTaskRecordsTheVolumeOfItsFolder)
{
    volumes = {{folder.string(), localVolume(folder.string(), "ABCD-1234")}};
    ASSERT_TRUE(add({{"url", "http://127.0.0.1/a.zip"}, {"savePath", folder.string()}}));
    EXPECT_EQ(
        defaults().arrayForKey("KavoMountSource"),
        (Platform::Array{Dictionary{{"DiskID", "ABCD-1234"}, {"mountPath", folder.string()}, {"Type", "DiskID"}}}));
}

// The folder of a volume that is not mounted is never made on the mount root; the task moves to the Downloads
// folder under a name free there.
TEST_F(IntakeFoldersTest, AFolderOfAMissingRemovableVolumeSendsTheTaskToDownloads)
{
    const std::string gone = "/media/kavo-gone-" + std::to_string(::getpid());
    ASSERT_FALSE(fs::exists(gone));
    fs::create_directories(downloads());
    std::ofstream(downloads() / "clip.mp4") << "the user's";

    const RVUrl::Ptr task = add({{"url", "http://127.0.0.1/clip.mp4"}, {"savePath", gone + "/Movies"}});
    ASSERT_TRUE(task);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(task->targetFilePath(), (downloads() / "clip.1.mp4").string());
    EXPECT_TRUE(fs::is_directory(task->wrapperPath()));
    EXPECT_EQ(engine->added(task->uidValue())->targetPath, (fs::path(task->wrapperPath()) / "clip.1.mp4").string());
}

TEST_F(IntakeFoldersTest, ValidatingATargetFolderMakesItWhenMissing)
{
    const RVUrl::Ptr task = add({{"url", "http://127.0.0.1/a.zip"}, {"savePath", folder.string()}});
    ASSERT_TRUE(task);
    struct Case {
        const char* title;
        std::string target;
        bool moved;
        bool folderExists;
    };
    const std::string gone = "/media/kavo-gone-" + std::to_string(::getpid());
    std::ofstream(home.pathOf("a-file")) << "x";
    const std::vector<Case> cases = {
        {"an existing folder", (folder / "a.zip").string(), false, true},
        {"a missing folder is made", home.pathOf("new/deep") + "/a.zip", false, true},
        {"a folder that cannot be made", home.pathOf("a-file") + "/sub/a.zip", false, false},
        {"a missing removable volume", gone + "/a.zip", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::error_code ec;
        fs::remove_all(task->wrapperPath(), ec);
        task->setDecodedTargetFilePath(c.target);
        EXPECT_EQ(targetFolders().validateTargetFolder(task, tasker()), c.moved);
        EXPECT_EQ(fs::is_directory(task->targetFolder().value_or("")), c.folderExists);
        EXPECT_EQ(task->targetFolder() == downloads().string(), c.moved);
    }
    EXPECT_FALSE(fs::exists(gone));
}

} // namespace
} // namespace AppTests
