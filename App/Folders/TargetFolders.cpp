/*
 * Finds the folder downloads go to and moves a task there when its removable volume is gone,
 * handing the record of volumes to MountSources. A move draws on all of it: the Downloads folder,
 * a free name from TaskNames, the new path set on the task, then the new folder's volume recorded.
 * The folder kept for a burst lives in a thread-local static, not in the object, so instances on
 * one thread share it.
 */
#include "App/Folders/TargetFolders.h"

#include "App/Folders/MountSources.h"
#include "App/Intake/TaskNames.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Platform/BurstScope.h"
#include "Platform/Volumes.h"

#include <vector>

namespace fs = std::filesystem;

TargetFolders::TargetFolders(Platform::UserDefaults& defaults) : _mountSources(std::make_unique<MountSources>(defaults))
{
}

// Defined here because the header only declares MountSources, and unique_ptr needs the complete
// type to delete it.
TargetFolders::~TargetFolders() = default;

fs::path TargetFolders::downloadFolder() const
{
    // A burst (a list of links) asks for each link: the user's folder settings are read and the folder made and
    // resolved once per burst.
    static thread_local Platform::BurstKept<std::vector<fs::path>> kept;
    // Null when nothing is being kept. The vector serves as an optional value and holds at most
    // one folder.
    std::vector<fs::path>* known = kept.get();
    if (known && !known->empty())
        return known->front();
    const fs::path folder = FindSystemFolder::downloadsDirectory();
    const bool made = FindSystemFolder::createDirectoryAtPath(folder);
    if (!made)
        KavoLogger::error("can not create folder:%s", folder.c_str());
    std::error_code error;
    // canonical() fails for a folder that does not exist; the unresolved path is then the answer.
    const fs::path resolved = fs::canonical(folder, error);
    const fs::path answer = error ? folder : resolved;
    // A folder that could not be made is not kept, so the next call tries again.
    if (known && made)
        known->push_back(answer);
    return answer;
}

bool TargetFolders::validateTargetFolder(const RVTask::Ptr& task, KavoTasker& tasker)
{
    std::error_code ec;
    const std::optional<std::string> folder = task->targetFolder();
    // With the package or the folder still in place there is nothing to do. False here means "not
    // moved", the same value a failure to make the folder gives below.
    if (fs::exists(task->wrapperPath(), ec) || (folder && fs::exists(*folder, ec)))
        return false;
    bool moved = false;
    if (folder && !folder->empty() && Platform::Volumes::isOnRemovableMountRoot(*folder)) {
        // Named afresh: another task or file may hold the name in the Downloads folder.
        const std::string downloads = fs::weakly_canonical(downloadFolder(), ec).string();
        const std::optional<std::string> name =
            TaskNames::storedFileName(tasker, task->targetFileName(), downloads, task->uidValue());
        // Without a free name or a usable path the task keeps its old target and moved stays
        // false.
        if (const std::optional<fs::path> path = name ? TaskNames::pathInFolder(downloads, *name) : std::nullopt) {
            qCInfo(kavoApp).noquote() << "The volume of" << QString::fromStdString(*folder)
                                      << "is not mounted; the task moves to" << QString::fromStdString(downloads);
            task->setDecodedTargetFilePath(path->string());
            validateMountSourceWithPath(*path);
            moved = true;
        }
    }
    // Read again, since the block above may have given the task a new path.
    const std::optional<std::string> target = task->targetFolder();
    if (target && !fs::exists(*target, ec) && !FindSystemFolder::createDirectoryAtPath(*target)) {
        qCWarning(kavoApp).noquote() << "Cannot make the folder" << QString::fromStdString(*target);
        // Reports false even when the task was moved just above.
        return false;
    }
    return moved;
}

// Answers from the recorded list alone, so an entry comes back whether or not its volume is
// mounted now.
std::optional<Platform::Dictionary> TargetFolders::isPathMounting(const fs::path& path)
{
    return _mountSources->sourceForPath(path);
}

// Expects the path of a file, not of its folder: the volume is looked up for the parent of what is
// passed.
void TargetFolders::validateMountSourceWithPath(const fs::path& path)
{
    _mountSources->recordVolumeOfPath(path);
}
