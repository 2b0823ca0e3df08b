#pragma once
// Where tasks' files go: the user's Downloads folder, a target folder whose removable volume is gone (the task
// moves into Downloads), and the volumes download folders were placed on, offered for mounting again when gone.
// Main thread.

#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <filesystem>
#include <memory>
#include <optional>

class KavoTasker;
class MountSources;

namespace Platform {
class UserDefaults;
}

class TargetFolders {
public:
    explicit TargetFolders(Platform::UserDefaults& defaults);
    ~TargetFolders();
    TargetFolders(const TargetFolders&) = delete;
    TargetFolders& operator=(const TargetFolders&) = delete;

    // The user's Downloads folder, made when missing.
    std::filesystem::path downloadFolder() const;
    // A task whose folder lay on a removable volume that is gone moves into the Downloads folder under a name free
    // in `tasker` (true when it did); then its folder is made when missing (false when that fails).
    bool validateTargetFolder(const RVTask::Ptr& task, KavoTasker& tasker);
    // The recorded volume that holds the path; none when there is none.
    std::optional<Platform::Dictionary> isPathMounting(const std::filesystem::path& path);
    // Records the volume of the path's folder, to offer mounting it again.
    void validateMountSourceWithPath(const std::filesystem::path& path);
    // The recorded volumes (tests give it volumes of their own).
    MountSources& mountSources() { return *_mountSources; }

private:
    std::unique_ptr<MountSources> _mountSources;
};
