#pragma once
// The volumes download folders were placed on, kept in user defaults so that a folder whose volume is gone can
// be offered for mounting again. The start-up volume is never kept. Main thread.

#include "Platform/BurstScope.h"
#include "Platform/Value.h"
#include "Platform/VolumeMounter.h"
#include "Platform/Volumes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

namespace Platform {
class UserDefaults;
}

namespace MountSourceKeys {
// The list in user defaults, and the keys of its entries: a mount description (Platform::Volumes::Mounter's)
// and where the volume was mounted.
inline constexpr std::string_view list = "KavoMountSource";
using Platform::Volumes::MountKeys::diskId;
using Platform::Volumes::MountKeys::type;
using Platform::Volumes::MountKeys::url;
inline constexpr std::string_view mountPath = "mountPath";
// The two values of "Type": a local volume by its file-system UUID, a network volume by its URL.
using Platform::Volumes::MountKeys::diskIdType;
inline constexpr std::string_view urlType = "URL";
} // namespace MountSourceKeys

class MountSources {
public:
    using VolumeLookup = std::function<std::optional<Platform::Volumes::Volume>(const std::filesystem::path&)>;

    explicit MountSources(Platform::UserDefaults& defaults);

    // Tests give volumes of their own; the real lookup reads the kernel's mount table.
    void setVolumeLookup(VolumeLookup lookup) { _volumeAt = std::move(lookup); }

    // The first entry whose "mountPath" holds the path (a whole folder, "/media/usb" does not hold
    // "/media/usb2"); none when there is none.
    std::optional<Platform::Dictionary> sourceForPath(const std::filesystem::path& path) const;

    // Records the volume of the path's folder, once per UUID (local) or URL (network): {"Type": "DiskID",
    // "DiskID": uuid, "mountPath": mount point} or {"Type": "URL", "KavoURLMount": url}. Nothing for the start-up
    // volume, a local volume without a UUID, or a folder that does not exist. In a burst (Platform::BurstScope)
    // each folder is looked at once.
    void recordVolumeOfPath(const std::filesystem::path& path);

private:
    Platform::UserDefaults& _defaults;
    VolumeLookup _volumeAt;
    Platform::BurstKept<std::set<std::filesystem::path>> _foldersLookedAt;
};
