// Deleting tasks: the job stopped and removed, the record deleted, and the files as the user asked. Only what is
// the task's own goes: its package, and for a finished task its file and the links to it in tag folders.
#include "App/Session/TaskSession.h"

#include "App/Folders/FolderChecks.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Schedule/Scheduler.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/Records/PackageFilesAside.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"

#include <exception>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Where a path names an item: its folders' links resolved, not a link at its end.
fs::path location(const fs::path& path)
{
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(path.parent_path(), error);
    return (error ? path.parent_path().lexically_normal() : folder) / path.filename();
}

void moveToTrash(const fs::path& path)
{
    if (!FindSystemFolder::trashFileAtPath(path))
        KavoLogger::error("cannot move %s to the Trash", path.c_str());
}

} // namespace

void TaskSession::deleteTask(const RVTask::Ptr& task, bool withFiles)
{
    if (!task)
        return;
    const uint32_t uid = task->uidValue();
    const int state = task->stateValue();
    // The job goes as the engine's: one still waiting to be added is added first, to be deleted.
    _engine.addNow(uid);
    _dontShowDeleteAlert = true;
    singleTaskStop(task);
    _dontShowDeleteAlert = false;
    // An unfinished download's package always goes; a finished file only when asked.
    const bool removeFiles = withFiles || state != TaskState::finished;
    if (removeFiles)
        taskDeleteWithFilesWithUid(uid);
    _tasker.deleteTask(uid);
    // The task store's lists still hold the record; the next look-up reads them afresh.
    _tasker.setAllowCaching(false);
    withdrawTaskQuestions(uid);
    inEngine("DeleteJob", uid, [&] { _engine.DeleteJob(uid, removeFiles); });
}

void TaskSession::deleteTasks(const std::vector<uint32_t>& uids, bool withFiles)
{
    _tasker.setAllowCaching(false);
    for (const uint32_t uid : uids) {
        try {
            deleteTask(_tasker.taskWithUID(uid), withFiles);
        } catch (const std::exception& error) {
            qCWarning(kavoApp, "deleting task %u: %s", uid, error.what());
        }
    }
    Q_EMIT deselectAllRequested();
    updatePriority();
    _tasker.setAllowCaching(true);
    SaveTasks();
    _scheduler.checkScheduledTasks();
}

void TaskSession::taskDeleteWithFilesWithUid(uint32_t uid)
{
    const RVTask::Ptr task = _tasker.taskWithUID(uid);
    if (!task)
        return;
    std::error_code error;
    if (const std::string package = task->wrapperPath(); std::dynamic_pointer_cast<RVUrl>(task) && !package.empty()) {
        PackageFilesAside::settle(package);
        fs::remove_all(package, error);
    }
    // Only a finished task has a file of its own: an item at the target of an unfinished one is somebody else's.
    if (task->stateValue() != TaskState::finished)
        return;
    const fs::path file = task->targetFilePath().value_or("");
    if (file.empty())
        return;

    // The task's tags first, then every tag: a link may have stayed in the folder of a tag the task lost.
    std::vector<RVTag::Ptr> tags = task->tags();
    if (_tagger.managedObjectContext()) {
        const std::vector<RVTag::Ptr>& all = _tagger.allTags();
        tags.insert(tags.end(), all.begin(), all.end());
    }
    const fs::path fileLocation = location(file);
    std::set<fs::path> seen{fileLocation};
    for (const RVTag::Ptr& tag : tags) {
        const std::string folder = tag->path().value_or("");
        const std::optional<fs::path> entry =
            folder.empty() ? std::nullopt : TagFolders::entryPath(folder, file.filename().string());
        if (!entry || !seen.insert(location(*entry)).second)
            continue;
        // A same-named item that is not a link to this file is a user's or another task's.
        if (TagFolders::isLinkTo(*entry, {file}))
            moveToTrash(*entry);
    }
    if (FolderChecks::isPresent(file))
        moveToTrash(file);
}
