// A finished job: its file leaves the package for the target folder on the finished files' thread (a folder
// download gets its folder), and then the task is finished.
#include "App/Session/TaskCompletion.h"

#include "App/Completion/CompletionActions.h"
#include "App/Events/EngineEventValues.h"
#include "App/Folders/TargetFolders.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/TaskLogTexts.h"
#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "App/Seams/TaskTags.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/DownloadStatistics.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/Debouncer.h"
#include "Platform/Folders.h"
#include "Platform/UserDefaults.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

Platform::Date now()
{
    // Drops the clock's finer ticks, leaving whole milliseconds.
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

FinishedFiles::Kind kindOf(const RVUrl& task)
{
    // Tested first, so a folder that itself lies in a folder download counts as folder, not as
    // folderFile.
    if (task.isDirValue())
        return FinishedFiles::Kind::folder;
    return task.isDirParentValue() ? FinishedFiles::Kind::folderFile : FinishedFiles::Kind::file;
}

fs::path expanded(const std::optional<std::string>& path)
{
    return path ? fs::path(RecordPaths::expandTilde(*path)) : fs::path();
}

// Where the finished task's file goes: the server's name, when it gave one, in the target folder; a folder
// download's file and folder go to their target.
FinishedFiles::Placement placementOf(const RVUrl& task)
{
    FinishedFiles::Placement placement;
    placement.uid = task.uidValue();
    placement.kind = kindOf(task);
    placement.package = task.wrapperPath();
    placement.fileName = task.targetFileName();
    switch (placement.kind) {
    case FinishedFiles::Kind::file:
        // With target folder /d and file name a.zip, a server name b.zip gives /d/b.zip; without
        // one the result is /d/a.zip.
        placement.destination =
            fs::path(task.targetFolder().value_or("")) / task.redirectFile().value_or(task.targetFileName());
        // Set for plain files alone: the other two kinds go to the path their record already
        // carries.
        placement.mayTakeOtherName = true;
        break;
    case FinishedFiles::Kind::folderFile:
        placement.destination = expanded(task.targetFilePath());
        break;
    case FinishedFiles::Kind::folder:
        placement.destination = expanded(task.targetFilePath());
        // A folder inside a folder download is not linked on its own.
        if (!task.isDirParentValue())
            for (const RVTag::Ptr& tag : task.tags())
                if (const std::optional<std::string> tagFolder = tag->path())
                    placement.tagFolders.push_back(RecordPaths::expandTilde(*tagFolder));
        break;
    }
    return placement;
}

} // namespace

// The callback captures this, so the placer must not outlive the other members. It is declared
// last in the class and therefore destroyed first, while the references and the debouncer are
// still there.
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
      _files(
          std::make_unique<FinishedFiles>(Platform::Folders::applicationFiles() / "Removing",
                                          [this](std::vector<FinishedFiles::Placed> placed) { filesPlaced(placed); }))
{
}

// Defined here because the header only forward-declares the debouncer, and its unique_ptr needs
// the complete type to delete it.
TaskCompletion::~TaskCompletion() = default;

void TaskCompletion::jobCompletedHandler(const EventsHandling::EngineEvent& event)
{
    const RVUrl::Ptr task = _session.taskWithEventUid(EngineEventValues::uid(event));
    if (!task)
        return;
    // Finishing: neither started nor stopped nor edited until its file is in place, a moment later. Its row is
    // redrawn then, once.
    _session.setTaskState(*task, TaskState::finalization, StateFollowUp::none);
    // Handed over after the state change, so the task already counts as finishing while its file
    // moves. The result comes back through filesPlaced.
    _files->place(placementOf(*task));
}

void TaskCompletion::finishPlacingFiles()
{
    _files->finish();
}

void TaskCompletion::finishPlacedFiles()
{
    _files->handOverMade();
}

void TaskCompletion::filesPlaced(const std::vector<FinishedFiles::Placed>& placed)
{
    // The store's writes of all these finishes go together, as those of one pass of engine events.
    const StoreWriteGroup writes;
    // Each task is looked up again by uid: it may have gone while its file was on the way, and its
    // result is then passed over.
    for (const FinishedFiles::Placed& file : placed)
        if (const RVUrl::Ptr task = _session.taskWithEventUid(file.uid))
            taskFinished(task, file);
}

// Takes one of three ways. A taken place sends the file off again and leaves the task finishing,
// to return here with the second result. A failure gets the completion time and statistics, then
// turns from finished to failed and skips the signals, notice and tags. Otherwise the whole
// follow-up runs.
void TaskCompletion::taskFinished(const RVUrl::Ptr& task, const FinishedFiles::Placed& placed)
{
    if (placed.outcome == FinishedFiles::Outcome::taken) {
        placeUnderOtherName(task);
        return;
    }
    const uint32_t uid = task->uidValue();
    task->addLogItem(_session.logTexts().taskItem(TaskLogTexts::TaskCompleted));
    _session.setTaskState(*task, TaskState::finished, StateFollowUp::none);
    _session.placeFinishedTask(*task);
    task->setCompleteTime(now());
    task->setLoadedSizeValue(task->fileSizeValue());
    // Comes before the failure check, so a download whose file could not be moved gives up its
    // sender entry as well.
    sendDownloadStatistics(task);
    if (placed.outcome == FinishedFiles::Outcome::failed) {
        placeFailed(task, placed);
        return;
    }
    // The path is recorded from the result, not from the task, because after placeUnderOtherName
    // the file lies under a name the task's own fields do not give. Folder downloads skip this,
    // having their target path already.
    if (placed.outcome == FinishedFiles::Outcome::placed && kindOf(*task) == FinishedFiles::Kind::file) {
        task->setDecodedTargetFilePath(placed.destination.string());
        _targetFolders.validateMountSourceWithPath(placed.destination);
        _session.SaveTasks();
        _tags.applyTagsAfterDownloadComplete(uid);
    }

    Q_EMIT taskChanged(uid);
    // The reload waits a second in the debouncer, so that downloads finishing close together need
    // not each bring one.
    _completeFilterDebouncer->arm(1s, [this] { _visibleTasks.reloadTagsAfterCompleteTask(); });
    Q_EMIT taskCompleted(uid);
    _completion.taskCompleteNotification(task->targetFileName());
    KavoItunesIntegrationHelper::addTask(*task);
    _completion.OnAllTasksCompleteAction();
    // May still turn the finished task into a resumable error, after taskCompleted has gone out.
    // The save and the system tags follow it so that they work from the final state.
    validateUrlTask(task, placed.fileMissing);
    _session.SaveTasks();
    _tags.updateSystemTagsForTask(task);
    Q_EMIT downloadFollowUpDone();
    _completion.checkAssertion();
}

void TaskCompletion::placeUnderOtherName(const RVUrl::Ptr& task)
{
    // Built anew from the task, which gives the same destination as the first attempt; only its
    // last part is then exchanged. If /d/a.zip is taken and a-1.zip is the free name, the file
    // goes to /d/a-1.zip.
    FinishedFiles::Placement placement = placementOf(*task);
    const fs::path folder = placement.destination.parent_path();
    const std::optional<std::string> unique =
        _tasker.uniqueFileName(placement.destination.filename().string(), folder.string(), task->uidValue());
    // With no free name the place stays taken, and the placement fails.
    if (unique)
        placement.destination = folder / *unique;
    // Marks the second attempt: with the leave withdrawn, a place that is still taken ends in a
    // failure instead of another round through here.
    placement.mayTakeOtherName = false;
    _files->place(std::move(placement));
}

void TaskCompletion::placeFailed(const RVUrl::Ptr& task, const FinishedFiles::Placed& placed)
{
    const std::string reason = placed.destination.string() + ": " + placed.reason;
    KavoLogger::error("%s", reason.c_str());
    // A folder download's file says so in the program's log only.
    if (kindOf(*task) == FinishedFiles::Kind::file)
        task->addErrorLogItem(TaskLogTexts::moveFailedItem(reason));
    _session.setTaskState(*task, TaskState::failed, StateFollowUp::none);
}

void TaskCompletion::sendDownloadStatistics(const RVUrl::Ptr& task)
{
    // Has to stay outside the check below: taken only when statistics are sent, the entries of
    // other downloads would stay behind in the user defaults.
    const DownloadStatistics::SenderEntry sender =
        DownloadStatistics::takeSenderEntry(Platform::UserDefaults::standardUserDefaults(), task->uidValue());
    if (_statistics.needSendStatistic())
        _statistics.quenloSendEventWithDictionaryValue("DownloadTask",
                                                       DownloadStatistics::downloadTaskEvent(*task, sender));
}

void TaskCompletion::validateUrlTask(const RVUrl::Ptr& task, bool fileMissing)
{
    std::string name = task->targetFileName();
    // Lowercased so that A.TORRENT is recognised below too. The lambda takes unsigned char because
    // tolower is undefined for the negative values a plain char can have.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A missing file is no error for a task named .torrent, which stays finished.
    if (!fileMissing || name.ends_with(".torrent"))
        return;
    task->addErrorLogItem(_session.logTexts().missingFileItem());
    task->incErrCount();
    // Asks for a row refresh, unlike the other state changes here, because taskChanged was emitted
    // while the task still counted as finished.
    _session.setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
}
