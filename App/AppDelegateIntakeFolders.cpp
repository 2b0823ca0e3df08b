// Target folders of new tasks: the folder of a removable volume that is gone, and the volumes download folders
// were placed on.
#include "App/AppDelegate.h"

#include "App/Folders/MountSources.h"
#include "App/Intake/TaskNames.h"
#include "App/Log/AppLog.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Platform/UserDefaults.h"
#include "Platform/Volumes.h"

namespace fs = std::filesystem;

// Returns true only when the task was moved to the Downloads folder and that folder is there or
// could be made. False covers both a task left where it was and a folder that could not be made.
bool AppDelegate::validateTargetFolder(const RVTask::Ptr& task)
{
    std::error_code ec;
    const std::optional<std::string> folder = task->targetFolder();
    // Either the package or the folder is enough to keep the target. With the error code a failed
    // check counts as not there instead of throwing.
    if (fs::exists(task->wrapperPath(), ec) || (folder && fs::exists(*folder, ec)))
        return false;
    bool moved = false;
    // A missing folder elsewhere is not replaced; it is made again below.
    if (folder && !folder->empty() && Platform::Volumes::isOnRemovableMountRoot(*folder)) {
        // Named afresh: another task or file may hold the name in the Downloads folder.
        const std::string downloads = fs::weakly_canonical(downloadFolder(), ec).string();
        const std::optional<std::string> name =
            TaskNames::storedFileName(*_tasker, task->targetFileName(), downloads, task->uidValue());
        // Without a free name, or a path for it, the task keeps its old target.
        if (const std::optional<fs::path> path = name ? TaskNames::pathInFolder(downloads, *name) : std::nullopt) {
            qCInfo(kavoApp).noquote() << "The volume of" << QString::fromStdString(*folder)
                                      << "is not mounted; the task moves to" << QString::fromStdString(downloads);
            task->setDecodedTargetFilePath(path->string());
            validateMountSourceWithPath(*path);
            moved = true;
        }
    }
    // Read again, because the move above may have changed it.
    const std::optional<std::string> target = task->targetFolder();
    if (target && !fs::exists(*target, ec) && !FindSystemFolder::createDirectoryAtPath(*target)) {
        qCWarning(kavoApp).noquote() << "Cannot make the folder" << QString::fromStdString(*target);
        return false;
    }
    return moved;
}

std::optional<Platform::Dictionary> AppDelegate::isPathMounting(const fs::path& path)
{
    return mountSources().sourceForPath(path);
}

void AppDelegate::validateMountSourceWithPath(const fs::path& path)
{
    mountSources().recordVolumeOfPath(path);
}

MountSources& AppDelegate::mountSources()
{
    // Made on first use, then shared by the lookup and the recording above, so both work on the
    // same sources.
    if (!_mountSources)
        _mountSources = std::make_shared<MountSources>(Platform::UserDefaults::standardUserDefaults());
    return *_mountSources;
}
