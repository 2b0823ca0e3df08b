#pragma once
// Mounts again a volume a download folder was on, from the description kept of it: a local file system by its
// UUID through UDisks2, a network share by its URL through `gio mount`. gio runs with an argument list, never
// through a shell, and only for the schemes of network shares. Each call waits for the mount (bounded); one
// thread at a time per mounter.

#include "Platform/Value.h"

#include <QtDBus/QDBusConnection>

#include <chrono>
#include <string>
#include <string_view>

namespace Platform::Volumes {

// A mount description: {"Type": "DiskID", "DiskID": uuid} for a local volume; any other type means
// {"KavoURLMount": url}.
namespace MountKeys {
inline constexpr std::string_view type = "Type";
inline constexpr std::string_view diskId = "DiskID";
inline constexpr std::string_view url = "KavoURLMount";
inline constexpr std::string_view diskIdType = "DiskID";
} // namespace MountKeys

// What mounting answers: 0 when the volume is mounted, gio's exit status when gio ran and failed, else one of
// the negative codes below.
namespace MountStatus {
inline constexpr int mounted = 0;
// The URL is not one of a network share gio may mount; nothing ran.
inline constexpr int refused = -1;
// No block device has a file system with that UUID.
inline constexpr int noSuchVolume = -2;
// The bus, or UDisks2 on it, answered with an error or not at all.
inline constexpr int busError = -3;
// gio could not be started, ended by a signal or did not end in time.
inline constexpr int gioFailed = -4;
} // namespace MountStatus

// The schemes gio may be asked to mount: smb, sftp, ftp, ftps, dav, davs, nfs, afp.
bool isMountableScheme(std::string_view scheme);

class Mounter {
public:
    // How long one mount may take: UDisks2 may first ask the user for a password.
    static constexpr std::chrono::seconds timeLimit{120};

    // UDisks2 on `bus` (the system bus in the program; tests bring their own) and "gio" found on PATH.
    explicit Mounter(QDBusConnection bus);

    // By the description's type; `error` says why when the answer is not 0.
    int mountWithDict(const Platform::Dictionary& description, std::string* error = nullptr) const;
    int mountDiskWithID(const std::string& uuid, std::string* error = nullptr) const;
    int mountURLString(const std::string& url, std::string* error = nullptr) const;

private:
    QDBusConnection _bus;
};

} // namespace Platform::Volumes
