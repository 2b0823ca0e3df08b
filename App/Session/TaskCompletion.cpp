// A finished job: the task is finished and its file leaves the package for the target folder; a folder download
// gets its folder.
#include "App/Session/TaskCompletion.h"

#include "App/Completion/CompletionActions.h"
#include "App/Events/EngineEventValues.h"
#include "App/Folders/TargetFolders.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/TaskLogTexts.h"
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "App/Seams/TaskTags.h"
#include "App/Session/PackageRemoval.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/DownloadStatistics.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Helpers/TagFolders.h"
#include "Model/Records/TaskStates.h"
#include "Model/Records/TaskWrapper.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Debouncer.h"
#include "Platform/Folders.h"
#include "Platform/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

Platform::Date now()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

bool isPlainFile(const RVUrl& task)
{
    return !task.isDirValue() && !task.isDirParentValue();
}

// One file of a folder download.
bool isFolderFile(const RVUrl& task)
{
    return task.isDirParentValue() && !task.isDirValue();
}

// Whether nothing but a regular file (or nothing at all) is at the path: only such a place is written over.
bool mayReplace(const fs::path& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular;
}

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// The file the engine wrote, inside the package; empty when its name would lead out of it.
fs::path partialFile(const RVUrl& task)
{
    return TaskWrapper(task.wrapperPath()).entry(task.targetFileName()).value_or(fs::path());
}

// The folder of a folder download, its package gone; with `linkIntoTags`, a link to it in each tag's folder.
void makeDownloadFolder(const RVUrl::Ptr& task, bool linkIntoTags, PackageRemoval& packages)
{
    const std::optional<std::string> target = task->targetFilePath();
    if (!target)
        return;
    const fs::path folder = RecordPaths::expandTilde(*target);
    std::error_code error;
    fs::create_directories(folder, error);
    packages.remove(task->wrapperPath());
    if (!linkIntoTags)
        return;
    const fs::path resolvedFolder = fs::weakly_canonical(folder, error);
    for (const RVTag::Ptr& tag : task->tags()) {
        const std::optional<std::string> tagFolder = tag->path();
        if (!tagFolder)
            continue;
        const fs::path resolvedTagFolder = fs::weakly_canonical(RecordPaths::expandTilde(*tagFolder), error);
        const std::optional<fs::path> link = TagFolders::entryPath(resolvedTagFolder.string(), task->targetFileName());
        // No link where the folder itself is; nothing that is there already is replaced.
        if (!link || fs::weakly_canonical(*link, error) == resolvedFolder)
            continue;
        fs::create_symlink(folder, *link, error);
    }
}

} // namespace

TaskCompletion::TaskCompletion(TaskSession& session, KavoTasker& tasker, TargetFolders& targetFolders,
                               VisibleTasks& visibleTasks, CompletionActions& completion, UsageStatistics& statistics,
                               TaskTags& tags)
    : _session(session),
      _tasker(tasker),
      _targetFolders(targetFolders),
      _visibleTasks(visibleTasks),
      _completion(completion),
      _statistics(statistics),
      _tags(tags),
      _completeFilterDebouncer(std::make_unique<Platform::Debouncer>()),
      _packages(std::make_unique<PackageRemoval>(Platform::Folders::applicationFiles() / "Removing"))
{
}

TaskCompletion::~TaskCompletion() = default;

void TaskCompletion::jobCompletedHandler(const EventsHandling::EngineEvent& event)
{
    const uint32_t uid = EngineEventValues::uid(event);
    const RVUrl::Ptr task = _session.taskWithEventUid(uid);
    if (!task)
        return;
    task->addLogItem(_session.logTexts().taskItem(TaskLogTexts::TaskCompleted));
    _session.setTaskState(*task, TaskState::finished, StateFollowUp::none);
    _session.placeFinishedTask(*task);
    task->setCompleteTime(now());
    task->setLoadedSizeValue(task->fileSizeValue());
    sendDownloadStatistics(task);
    if (isFolderFile(*task) && !placeFolderFile(task))
        return;
    // A folder inside a folder download gets its folder too: its own files land there.
    if (task->isDirValue())
        makeDownloadFolder(task, !task->isDirParentValue(), *_packages);
    if (isPlainFile(*task) && !placeFinishedFile(task))
        return;

    Q_EMIT taskChanged(uid);
    _completeFilterDebouncer->arm(1s, [this] { _visibleTasks.reloadTagsAfterCompleteTask(); });
    Q_EMIT taskCompleted(uid);
    _completion.taskCompleteNotification(task->targetFileName());
    KavoItunesIntegrationHelper::addTask(*task);
    _completion.OnAllTasksCompleteAction();
    validateUrlTask(task);
    _session.SaveTasks();
    _tags.updateSystemTagsForTask(task);
    Q_EMIT downloadFollowUpDone();
    _completion.checkAssertion();
}

bool TaskCompletion::placeFinishedFile(const RVUrl::Ptr& task)
{
    const uint32_t uid = task->uidValue();
    const fs::path folder = task->targetFolder().value_or("");
    const fs::path partial = partialFile(*task);
    // Nothing to move: the task keeps its target, and the check below finds the file missing.
    if (partial.empty() || !isRegularFile(partial))
        return true;
    // The server's name when it gave one.
    const std::string name = task->redirectFile().value_or(task->targetFileName());
    fs::path destination = folder / name;
    // A regular file there is replaced; anything else (a folder, a link) stays, and the file takes a free name.
    if (!mayReplace(destination)) {
        const std::optional<std::string> unique = _tasker.uniqueFileName(name, folder.string(), uid);
        destination = unique ? folder / *unique : fs::path();
    }
    std::error_code error;
    if (destination.empty())
        error = std::make_error_code(std::errc::file_exists);
    else
        fs::rename(partial, destination, error);
    if (error) {
        const std::string reason =
            (destination.empty() ? folder / name : destination).string() + ": " + error.message();
        KavoLogger::error("%s", reason.c_str());
        task->addErrorLogItem(TaskLogTexts::moveFailedItem(reason));
        _session.setTaskState(*task, TaskState::failed, StateFollowUp::none);
        return false;
    }
    _packages->remove(task->wrapperPath());
    task->setDecodedTargetFilePath(destination.string());
    _targetFolders.validateMountSourceWithPath(destination);
    _session.SaveTasks();
    _tags.applyTagsAfterDownloadComplete(uid);
    return true;
}

bool TaskCompletion::placeFolderFile(const RVUrl::Ptr& task)
{
    const fs::path target = RecordPaths::expandTilde(task->targetFilePath().value_or(""));
    const fs::path partial = partialFile(*task);
    std::error_code error;
    if (partial.empty() || !isRegularFile(partial))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    // A regular file there is replaced; anything else stays, and the file stays in its package.
    else if (target.empty() || !mayReplace(target))
        error = std::make_error_code(std::errc::file_exists);
    else
        fs::rename(partial, target, error);
    if (error) {
        KavoLogger::error("%s: %s", target.c_str(), error.message().c_str());
        _session.setTaskState(*task, TaskState::failed, StateFollowUp::none);
        return false;
    }
    _packages->remove(task->wrapperPath());
    return true;
}

void TaskCompletion::sendDownloadStatistics(const RVUrl::Ptr& task)
{
    const DownloadStatistics::SenderEntry sender =
        DownloadStatistics::takeSenderEntry(Platform::UserDefaults::standardUserDefaults(), task->uidValue());
    if (_statistics.needSendStatistic())
        _statistics.quenloSendEventWithDictionaryValue("DownloadTask",
                                                       DownloadStatistics::downloadTaskEvent(*task, sender));
}

void TaskCompletion::validateUrlTask(const RVUrl::Ptr& task)
{
    std::string name = task->targetFileName();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (name.ends_with(".torrent"))
        return;
    std::error_code error;
    const fs::path partial = partialFile(*task);
    if (!fs::is_directory(task->wrapperPath(), error) || (!partial.empty() && isRegularFile(partial)))
        return;
    task->addErrorLogItem(_session.logTexts().missingFileItem());
    task->incErrCount();
    _session.setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
}
