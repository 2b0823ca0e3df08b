// A task's target folder before its job runs: made, its volume mounted again, writable, with room; else the
// user may move the download to another folder.
#include "App/Session/TaskSession.h"

#include "App/Folders/FolderChecks.h"
#include "App/Folders/MountSources.h"
#include "App/Folders/PackageMove.h"
#include "App/Folders/TargetFolders.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/KavoLogger.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Seams/FolderChooserSide.h"
#include "App/Seams/Prompt.h"
#include "Model/Helpers/FindSystemFolder.h"
#include "Model/Helpers/RecordPaths.h"
#include "Model/Records/TaskStates.h"
#include "Platform/LocalizedStrings.h"
#include "Platform/UserDefaults.h"
#include "Platform/VolumeMounter.h"

#include <system_error>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The folders the user chose, by path (here a folder's bookmark is its path).
constexpr std::string_view bookmarksKey = "bookmarks";
// A relocated task starts this long after its move.
constexpr std::chrono::milliseconds startAfterRelocation = 500ms;

// The localized format with each "%@" filled in turn.
std::string localizedFormat(std::string_view key, std::initializer_list<std::string_view> arguments)
{
    std::string text = Platform::localizedStringForKey(key);
    for (std::string_view argument : arguments)
        text = TaskLogTexts::formatted(text, argument);
    return text;
}

// The bytes of the file still to come.
int64_t missingBytes(RVTask& task)
{
    // An empty target path or a size that can't be read counts as nothing on disk, which also
    // keeps file_size's error value out of the subtraction. With 1000 bytes expected and 400
    // there, 600 are missing; with no file, all 1000.
    const fs::path partial = task.targetFile();
    std::error_code error;
    const auto size = partial.empty() ? std::uintmax_t(0) : fs::file_size(partial, error);
    return task.fileSizeValue() - (partial.empty() || error ? 0 : int64_t(size));
}

} // namespace

// Runs before the engine gets the job: mount, create, test for writing, test for room. True lets
// the start go on; false ends it, with the task marked failed, handed to relocateTask or left as
// it is. The questions can outlast the task or its state, so startAsStateAsks and
// restartFinishedTask check both again afterwards.
bool TaskSession::checkDownloadPath(const RVTask::Ptr& task)
{
    const fs::path folder = task->targetFolder().value_or("");
    if (!FolderChecks::exists(folder)) {
        // Asked before anything is made: a folder made now would put the download on the disk below the mount point.
        const std::optional<Platform::Dictionary> source = _targetFolders.isPathMounting(folder);
        // A mount path that exists means only the folder below it is missing, so nothing is asked
        // and the folder is simply created further down.
        if (source && !FolderChecks::exists(Platform::lookup(*source, MountSourceKeys::mountPath).toString()) &&
            !askToMount(task, *source))
            return false;
    }
    // A failure here is only logged, because the writable test below catches the missing folder
    // and puts the question to the user.
    if (!FolderChecks::exists(folder) && !FindSystemFolder::createDirectoryAtPath(folder))
        KavoLogger::error("can't create folder: %s", folder.c_str());

    // Stays false when the folder isn't writable. An answer that is neither button still passes on
    // to the space test, but the start can't succeed then.
    bool result = false;
    if (FolderChecks::isWritableFolder(folder)) {
        result = true;
    } else {
        const PromptAnswer answer = askAboutTask({PromptStyle::Warning,
                                                  "msgDONTHavePermission",
                                                  localizedFormat("infoDONTHavePermission", {folder.string()}),
                                                  {"CancelButton", "RelocateButton"},
                                                  std::nullopt},
                                                 task);
        if (answer.code == PromptAnswer::secondButton) {
            relocateTask(task);
            return false;
        }
        if (answer.code == PromptAnswer::firstButton)
            return pathCheckFailed(task, Platform::localizedStringForKey("msgDONTHavePermission"));
    }

    const int64_t missing = missingBytes(*task);
    // A complete file gives 0, and an expected size of 0 gives 0 or less, so neither asks for disk
    // space.
    if (missing < 1 || FindSystemFolder::isDiskHasSpace(double(missing), folder, _freeSpace))
        return result;
    const PromptAnswer answer = askAboutTask({PromptStyle::Warning,
                                              "DiskSpaceAlertMessageText",
                                              Platform::localizedStringForKey("DiskSpaceAlertInformativeText"),
                                              {"OKButton", "RelocateButton"},
                                              std::nullopt},
                                             task);
    if (answer.code == PromptAnswer::secondButton) {
        // Holds only until the next start, as startAsStateAsks sets it to true again.
        _isShowMessageOnDiskIsFull = false;
        relocateTask(task);
        return false;
    }
    // OK doesn't start the download regardless: it records the lack of space as the task's
    // failure.
    if (answer.code == PromptAnswer::firstButton)
        return pathCheckFailed(task, Platform::localizedStringForKey("DiskSpaceAlertMessageText"));
    return result;
}

// True means the folder check may continue, not that the volume is mounted. False means the start
// is over, because the task was marked failed or went to relocateTask.
bool TaskSession::askToMount(const RVTask::Ptr& task, const Platform::Dictionary& source)
{
    const Platform::Value& diskId = Platform::lookup(source, MountSourceKeys::diskId);
    const std::string name =
        diskId.isAbsent() ? Platform::lookup(source, MountSourceKeys::url).toString() : diskId.toString();
    const PromptAnswer answer =
        askAboutTask({PromptStyle::Warning,
                      "msgFolderNotFoundCreate",
                      localizedFormat("infoFolderNotFoundMount", {task->targetFileName(), name}),
                      {"CancelButton", "Mount", "RelocateButton"},
                      std::nullopt},
                     task);
    switch (answer.code) {
    case PromptAnswer::firstButton:
        return pathCheckFailed(task, Platform::localizedStringForKey("STATUS_FILE_OPEN_FAIL"));
    case PromptAnswer::thirdButton:
        relocateTask(task);
        return false;
    case PromptAnswer::secondButton:
        break;
    default:
        return true;
    }
    // Made at the first mount and kept for later ones. The lambda shares ownership of the mounter,
    // which therefore lives as long as the function does.
    if (!_volumeMount) {
        auto mounter = std::make_shared<Platform::Volumes::Mounter>(QDBusConnection::systemBus());
        _volumeMount = [mounter](const Platform::Dictionary& description) {
            std::string error;
            const int status = mounter->mountWithDict(description, &error);
            if (status != Platform::Volumes::MountStatus::mounted)
                KavoLogger::error("cannot mount: %s", error.c_str());
            return status;
        };
    }
    if (_volumeMount(source) == Platform::Volumes::MountStatus::mounted)
        return true;
    PromptRequest unable{PromptStyle::Warning,
                         "msgUnableMount",
                         Platform::localizedStringForKey("infoUnableMount"),
                         {"CancelButton", "RelocateButton"},
                         std::nullopt};
    // Set before the question because the same text, with the volume's name filled in, becomes the
    // logged reason if the user cancels.
    unable.messageText = localizedFormat("msgUnableMount", {name});
    switch (askAboutTask(unable, task).code) {
    case PromptAnswer::secondButton:
        relocateTask(task);
        return false;
    case PromptAnswer::firstButton:
        return pathCheckFailed(task, *unable.messageText);
    default:
        return true;
    }
}

// Always returns false, so a caller can record the failure and end its own check in one statement.
bool TaskSession::pathCheckFailed(const RVTask::Ptr& task, std::string text)
{
    KavoLogItem item(std::move(text), TaskLogTexts::CriticalError, true, TaskState::resumableError,
                     TaskLogTexts::diskFullErrCode);
    item.setOrder(-1);
    // The reason outlives the run (the log does not), so a restart still shows why.
    if (const auto url = std::dynamic_pointer_cast<RVUrl>(task))
        url->addErrorLogItem(std::move(item));
    else
        task->addLogItem(std::move(item));
    task->incErrCount();
    // A later start accepts this state, and restartFailedTasks picks it up too, so the user can
    // try again once the folder is in order.
    setTaskState(*task, TaskState::resumableError, StateFollowUp::refreshRow);
    return false;
}

// Moves the package first, then gives the engine a new job, then starts it with a delay. The
// callers return false after this, so the start that led here ends and only the delayed one runs.
void TaskSession::relocateTask(const RVTask::Ptr& task)
{
    const auto url = std::dynamic_pointer_cast<RVUrl>(task);
    if (!url)
        return;
    const uint32_t uid = url->uidValue();
    // Its job as launch would have added it, before the move changes the task.
    _engine.addNow(uid);
    const std::optional<fs::path> chosen = _folderChooser.chooseFolderForTask(*url);
    if (!chosen) {
        // Without a chosen folder the task keeps its path and state; only its row is refreshed.
        Q_EMIT taskChanged(uid);
        return;
    }
    const fs::path folder = RecordPaths::expandTilde(chosen->string());

    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    // The stored dictionary is read, extended and written back whole, so folders chosen earlier
    // stay. Choosing a folder again replaces its own entry.
    Platform::Dictionary bookmarks = defaults.dictionaryForKey(bookmarksKey);
    const std::string folderPath = folder.string();
    bookmarks[folderPath] = Platform::Data(folderPath.begin(), folderPath.end());
    defaults.removeObjectForKey(bookmarksKey);
    defaults.setObject(std::move(bookmarks), bookmarksKey);
    defaults.synchronize();

    // Both old paths must be read before the target changes, since wrapperPath is asked again
    // afterwards for the new place. The file name is kept: /a/film.mkv moved to /b becomes
    // /b/film.mkv.
    const fs::path oldPackage = url->wrapperPath();
    const std::string oldTarget = url->targetFilePath().value_or("");
    url->setDecodedTargetFilePath((folder / fs::path(oldTarget).filename()).string());
    const fs::path newPackage = url->wrapperPath();
    std::string error;
    // Nothing is moved when there is no package yet or both paths are the same once normalized,
    // such as /d/./x and /d/x.
    if (FolderChecks::exists(oldPackage) && oldPackage.lexically_normal() != newPackage.lexically_normal() &&
        !PackageMove::movePackage(oldPackage, newPackage, &error)) {
        // The download stays where it was, and so does the task.
        const std::string reason = oldPackage.string() + " -> " + newPackage.string() + ": " + error;
        KavoLogger::error("%s", reason.c_str());
        url->setDecodedTargetFilePath(oldTarget);
        url->addLogItem(TaskLogTexts::moveFailedItem(reason));
        Q_EMIT taskChanged(uid);
        return;
    }

    // Built only after the move, because resumeEntity may read the cookies from the package, which
    // must already be at its new path.
    const DownloadEntity entity = resumeEntity(url);
    // Each call has its own inEngine, so an exception while removing the old job doesn't keep the
    // new one from being added.
    inEngine("RemoveJob", uid, [&] { _engine.RemoveJob(uid); });
    inEngine("AddJob", uid, [&] { _engine.AddJob(uid, entity); });
    // Captures the uid, not the task: a task deleted during the delay is no longer found, and the
    // start does nothing. Otherwise the new folder goes through checkDownloadPath like any other.
    _later(startAfterRelocation, [this, uid] { singleTaskStart(uid); });
}
