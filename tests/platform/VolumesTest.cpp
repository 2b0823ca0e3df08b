/*
 * Checks which mounted volume is found for a path. The fixture builds a scratch tree, links from
 * UUIDs to device files and a mount table naming them, and passes these to volumeAtPath in
 * Sources, so its tests do not depend on what the machine has mounted. The tests outside the
 * fixture ask about the running system's own root and /proc, and sort paths by whether they lie
 * below a folder for removable media.
 */
#include "Platform/Volumes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Platform::Volumes::Volume;

namespace {

// A crafted mount table over a scratch folder: a USB stick (with a volume mounted inside it, then covered by
// another), NFS and SMB shares, a mount point with a blank, and a bind mount of the start-up file system.
class VolumesTest : public ::testing::Test {
protected:
    VolumesTest()
    {
        for (const char* folder :
             {"stick/Movies", "stick/inner", "sticky", "nfs/d", "smb", "with blank/x", "bind/x", "by-uuid", "dev"})
            dir.makeDir(folder);
        // Empty ordinary files serve as devices, because the lookup only has to match a UUID
        // link's target with the source named in the table.
        for (const char* device : {"dev/sdb1", "dev/sdc1", "dev/sdd1"})
            dir.writeFile(device, "");
        // One link is relative and the others are absolute, so both forms have to lead to the same
        // device path as the table's.
        fs::create_symlink("../dev/sdb1", root / "by-uuid/ABCD-1234");
        fs::create_symlink(root / "dev/sdc1", root / "by-uuid/1111-2222");
        fs::create_symlink(root / "dev/sdd1", root / "by-uuid/DDDD-0000");
        fs::create_symlink(root / "stick/Movies", root / "to-stick");
        sources.uuidLinks = root / "by-uuid";
        // "@" stands for the scratch folder.
        const std::vector<std::string> lines = {
            "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw",
            "40 28 8:17 / @/stick rw,nosuid shared:7 master:1 - vfat @/dev/sdb1 rw,uid=1000",
            "41 28 0:50 / @/nfs rw - nfs4 server:/export/home rw,vers=4.2",
            "42 28 0:51 / @/smb rw - cifs //fileserver/share rw",
            "43 28 8:33 / @/with\\040blank rw - ext4 @/dev/sdc1 rw",
            "44 28 254:0 /srv/data @/bind rw - ext4 /dev/vda rw",
            "45 40 8:49 / @/stick/inner rw - ext4 @/dev/sdd1 rw",
            "46 40 0:60 / @/stick/inner rw - tmpfs tmpfs rw",
            "a line the kernel never writes",
        };
        // In the table above, the number of fields before the lone hyphen varies ("shared:7
        // master:1" on the stick alone), so type and source can only be found after it. A blank in
        // a mount point is written as octal \040. The last line must be skipped without spoiling
        // the others.
        std::string table;
        for (std::string line : lines) {
            // The search resumes behind the inserted path, so an "@" in the scratch folder's own
            // name is not replaced again.
            for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + root.string().size()))
                line.replace(at, 1, root.string());
            table += line + "\n";
        }
        sources.mountInfo = dir.writeFile("mountinfo", table);
    }

    TestSupport::TempDir dir{"kavo-volumes"};
    // Resolved once here, as the temporary folder may itself be reached through a link, and the
    // expected paths are compared with resolved ones.
    const fs::path root = fs::canonical(dir.path());
    Platform::Volumes::Sources sources;
};

struct VolumeCase {
    const char* name;
    std::string path; // inside the scratch folder
    std::string mountPoint; // "" for "/"
    std::string type;
    std::string url; // "file://<root>" is written "@"
    std::optional<std::string> uuid;
    bool isNetwork;
    bool isStartup;
};

TEST_F(VolumesTest, FindsTheMountThatHoldsAPathWithItsUrlAndUuid)
{
    // "sticky" must not match the mount point "stick", so whole path components count. Of the two
    // mounts on "stick/inner" the later tmpfs wins; the covered ext4 one would have shown the UUID
    // DDDD-0000. The bind mount shares device 254:0 with "/", counts as start-up volume, and has
    // no UUID because nothing links to /dev/vda.
    const std::vector<VolumeCase> cases = {
        {"a folder on a stick", "stick/Movies", "stick", "vfat", "@/stick/", "ABCD-1234", false, false},
        {"a link into the stick", "to-stick", "stick", "vfat", "@/stick/", "ABCD-1234", false, false},
        {"a name that only begins like the stick's", "sticky", "", "ext4", "file:///", std::nullopt, false, true},
        {"an NFS share", "nfs/d", "nfs", "nfs4", "nfs://server/export/home", std::nullopt, true, false},
        {"an SMB share", "smb", "smb", "cifs", "smb://fileserver/share", std::nullopt, true, false},
        {"a blank in the mount point", "with blank/x", "with blank", "ext4", "@/with%20blank/", "1111-2222", false,
         false},
        {"a bind mount of the start-up volume", "bind/x", "bind", "ext4", "@/bind/", std::nullopt, false, true},
        {"the last of two mounts on one point", "stick/inner", "stick/inner", "tmpfs", "@/stick/inner/", std::nullopt,
         false, false},
    };
    const std::string fileRoot = "file://" + root.string();
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Volume> volume = Platform::Volumes::volumeAtPath(root / c.path, sources);
        ASSERT_TRUE(volume);
        // Joining an empty name to the scratch folder would give that folder, so "" is turned into
        // "/" separately.
        EXPECT_EQ(volume->mountPoint, c.mountPoint.empty() ? fs::path("/") : root / c.mountPoint);
        EXPECT_EQ(volume->fileSystemType, c.type);
        EXPECT_EQ(volume->url, c.url.starts_with('@') ? fileRoot + c.url.substr(1) : c.url);
        EXPECT_EQ(volume->uuid, c.uuid);
        EXPECT_EQ(volume->isNetwork, c.isNetwork);
        EXPECT_EQ(volume->isStartup, c.isStartup);
    }
}

TEST_F(VolumesTest, AnswersNothingForAMissingPathOrAnUnreadableTable)
{
    EXPECT_FALSE(Platform::Volumes::volumeAtPath(root / "stick/missing", sources));
    // The path asked for next does exist, so the empty answer comes from the table alone.
    sources.mountInfo = root / "no-such-table";
    EXPECT_FALSE(Platform::Volumes::volumeAtPath(root / "stick/Movies", sources));
}

TEST(Volumes, TheRealRootIsTheStartupVolume)
{
    // Without Sources the lookup uses the system's own mount table, so this needs Linux with /proc
    // mounted.
    const std::optional<Volume> volume = Platform::Volumes::volumeAtPath("/");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->mountPoint, fs::path("/"));
    EXPECT_TRUE(volume->isStartup);
    EXPECT_EQ(volume->url, "file:///");
    const std::optional<Volume> proc = Platform::Volumes::volumeAtPath("/proc/self");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->fileSystemType, "proc");
    EXPECT_FALSE(proc->isStartup);
}

TEST(Volumes, RemovableMountRoots)
{
    // The path must lie below a root, so "/media" and "/mnt/" themselves do not count.
    // "/mediafiles" only begins like one, and "/media/../etc/x" really leads to /etc/x.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/media/u/stick/Movies", true},
        {"/run/media/u/stick", true},
        {"/mnt/usb", true},
        {"/media", false},
        {"/mnt/", false},
        {"/mediafiles/x", false},
        {"/home/u/media/x", false},
        {"/media/../etc/x", false},
    };
    for (const auto& [path, removable] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Platform::Volumes::isOnRemovableMountRoot(path), removable);
    }
}

} // namespace
