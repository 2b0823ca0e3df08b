#pragma once
// The mounted volume that holds a path, as the kernel lists it, with the file system's UUID: what the program
// remembers to mount a download folder's volume again. Any thread; reads the files it is pointed at each call.

#include <filesystem>
#include <optional>
#include <string>

namespace Platform::Volumes {

struct Volume {
    std::filesystem::path mountPoint;
    std::string fileSystemType; // "ext4", "vfat", "nfs4", "cifs" ...
    std::string source; // "/dev/sdb1", "server:/export", "//server/share" ...
    // "file:///media/u/stick/" for a local volume; "nfs://server/export", "smb://server/share" or
    // "sftp://user@host/path" for a network one.
    std::string url;
    // The file system's UUID, from its link in the UUID folder; none for a network volume, or a local one
    // without a UUID (tmpfs, a container's overlay).
    std::optional<std::string> uuid;
    bool isNetwork = false;
    // The file system "/" lies on (or a bind mount of it): never a volume to mount again.
    bool isStartup = false;
};

// Where the mount table and the UUID links are read; tests point them at crafted files.
struct Sources {
    std::filesystem::path mountInfo = "/proc/self/mountinfo";
    std::filesystem::path uuidLinks = "/dev/disk/by-uuid";
};

// The volume of the mount that holds the path (links resolved; the innermost mount wins, the last listed of
// one mount point). None when the path does not exist or the mount table cannot be read.
std::optional<Volume> volumeAtPath(const std::filesystem::path& path, const Sources& sources = {});

// Whether the path lies in a folder where desktops mount removable and network volumes (/media, /run/media,
// /mnt): a missing folder there means its volume is not mounted.
bool isOnRemovableMountRoot(const std::filesystem::path& path);

} // namespace Platform::Volumes
