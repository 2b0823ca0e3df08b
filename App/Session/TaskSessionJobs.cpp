// The engine's jobs of the tasks: the job's description built from a task, the stored tasks handed over at
// launch in their order, and the jobs of tasks made later.
#include "App/Session/TaskSession.h"

#include "App/Events/EntityTexts.h"
#include "App/Folders/TargetFolders.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

constexpr uint8_t ftpSchemeType = 3;

bool isLeftAsItIs(const RVTask& task)
{
    const int state = task.stateValue();
    return state == TaskState::finished || state == TaskState::deleting || TaskState::isFailed(state) ||
           task.isDeletedTaskValue() || (state == TaskState::queued && task.isSuspendedValue());
}

// Held by the engine when added: anything but a queued task that was ever suspended or scheduled.
bool startsSuspended(const RVUrl& url)
{
    return url.stateValue() != TaskState::queued && (!url.isSuspended().isAbsent() || !url.isScheduled().isAbsent());
}

bool isWritableFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK) == 0;
}

// The package of an unfinished task holds its partial file. Where there is none, one look decides, without the
// safe join that finds the file.
bool hasPackage(const RVTask& task, bool asFolder)
{
    const std::filesystem::path package = task.wrapperPath();
    std::error_code error;
    return !package.empty() &&
           (asFolder ? std::filesystem::is_directory(package, error) : std::filesystem::exists(package, error));
}

} // namespace

void TaskSession::buildEntity(DownloadEntity& entity, const RVTask::Ptr& task)
{
    const auto url = std::dynamic_pointer_cast<RVUrl>(task);
    if (!url || url->typeValue() != 0)
        return;
    giveTargetIfNone(*url);
    if (const auto referrer = url->referrer(); referrer && !referrer->empty())
        entity.referrer = EntityTexts::escapedUrl(*referrer);
    if (!url->targetFile().empty())
        entity.targetPath = (std::filesystem::path(url->wrapperPath()) / url->targetFileName()).string();
    const std::string object = EntityTexts::requestObject(url->object(), url->urlValue(), url->server());
    entity.object = url->schemeTypeValue() == ftpSchemeType ? EntityTexts::ftpObject(object) : object;
    entity.url = url->urlValue();
    entity.server = url->server();
    entity.scheme = url->scheme().value_or("");
    entity.protocol = url->schemeTypeValue();
    entity.port = uint16_t(url->serverPort().toUInt64());
    entity.priority = int32_t(url->priorityValue());
    entity.useAuthorization = url->useAuthorizationValue();
    if (url->schemeTypeValue() == ftpSchemeType && !url->useAuthorizationValue()) {
        entity.user = "anonymous";
        entity.password = _engine.Settings().Snapshot()->anonymousPassword;
    } else if (!url->useAuthorization().isAbsent()) {
        entity.user = url->userName().value_or("");
        entity.password = url->getPassword().value_or("");
    }
    entity.cookies = EntityTexts::cookiePieces(url->cookies().value_or(""));
    entity.isSecureFtp = url->isSecureFtpValue();
    entity.isScheduled = url->isScheduledValue();
    entity.startSuspended = startsSuspended(*url);
    entity.fileSize = url->fileSizeValue();
    entity.threadsCount = url->threadsCountValue();
    entity.contentType = url->contentType().value_or("");
}

void TaskSession::giveTargetIfNone(RVUrl& url)
{
    if (url.targetFilePath().value_or("").empty() && url.scheme()) {
        url.setDecodedTargetFilePath((_targetFolders.downloadFolder() / "noname.tmp").string());
        url.createWrapper();
    }
}

void TaskSession::addTasksToEngine()
{
    // Each task's priority read once, not at every comparison.
    std::vector<std::pair<uint32_t, RVUrl::Ptr>> tasks;
    for (const auto& [uid, task] : _tasker.allTasks())
        if (auto url = std::dynamic_pointer_cast<RVUrl>(task); url && url->typeValue() == 0)
            tasks.emplace_back(url->priorityValue(), std::move(url));
    std::stable_sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [priority, task] : tasks)
        addStoredTaskToEngine(task);
    SaveTasks();
}

void TaskSession::addStoredTaskToEngine(const RVUrl::Ptr& task)
{
    task->setIsSuportResumeValue(true);
    const int state = task->stateValue();
    const bool hasAddress = task->url() && task->scheme();
    if (!isLeftAsItIs(*task)) {
        if (task->isScheduledValue())
            setTaskState(*task, TaskState::suspended, StateFollowUp::none);
        if (hasPackage(*task, false)) {
            const std::filesystem::path partial = task->targetFile();
            std::error_code error;
            if (!partial.empty() && !std::filesystem::exists(partial, error))
                task->createWrapper();
        }
        // The cookie text lives in the package; a resumed download needs it as much as a new one.
        if (!task->cookies())
            task->readCookies();
    }
    // The job is built from the task as it stands here (the build gives a task without a target one), whenever
    // it is added: the folder check below does not change how it starts.
    if (hasAddress)
        giveTargetIfNone(*task);
    bool startSuspended = startsSuspended(*task);
    // A failed task keeps its failure even where its package cannot be: that is often why it failed.
    const bool mayRun = state != TaskState::finished && state != TaskState::deleting && !TaskState::isFailed(state) &&
                        !task->isDeletedTaskValue();
    // A job that runs at once writes into its package: one that is gone (the download was placed, or its package
    // removed, before the store heard of it) is made again, and the download starts over.
    if (mayRun && hasAddress && !startSuspended && !hasPackage(*task, true) &&
        isWritableFolder(std::filesystem::path(task->wrapperPath()).parent_path()))
        task->createWrapper();
    if (mayRun &&
        !(hasPackage(*task, true) && isWritableFolder(std::filesystem::path(task->targetFile()).parent_path())))
        setTaskState(*task, task->isScheduledValue() ? TaskState::scheduled : TaskState::suspended,
                     StateFollowUp::none);
    // A download that was running, or whose file was being placed, goes on, unless it was stopped on purpose: a task
    // saved while running, before its first progress report, still carries the intake's "not suspended".
    const bool wasRunning =
        task->stateValue() == TaskState::downloading || task->stateValue() == TaskState::finalization;
    if (startSuspended && wasRunning && !task->isSuspendedValue())
        startSuspended = false;
    // A failed download starts again only when asked to, and shows why it failed until then.
    if (TaskState::isFailed(task->stateValue())) {
        startSuspended = true;
        if (const std::optional<std::string> line = task->errorLine(); line && task->downloadLog().empty())
            task->addLogItem(KavoLogItem(*line, -1, false));
    }
    if (!hasAddress)
        return;
    // A held job takes no turn from another: it can wait until the window shows.
    if (startSuspended)
        _engine.defer(task);
    else
        addStoredJob(task, startSuspended);
}

void TaskSession::addStoredJob(const RVUrl::Ptr& task, bool startSuspended)
{
    DownloadEntity entity;
    buildEntity(entity, task);
    entity.startSuspended = startSuspended;
    task->getDownloadMapValue(entity.downloadMap);
    entity.downloadLimit = int32_t(task->speedLimitValue());
    entity.validator = task->validator();
    try {
        _engine.AddJob(task->uidValue(), entity);
    } catch (const std::exception& error) {
        qCInfo(kavoApp, "task %u has no job: %s", task->uidValue(), error.what());
    }
}

void TaskSession::removeDeletedTasks()
{
    _tasker.removeDeletedTasks();
}

void TaskSession::handNewTaskToEngine(const RVUrl::Ptr& task)
{
    try {
        DownloadEntity entity;
        buildEntity(entity, task);
        // Failed already (no package): the job waits to be started again, as a stored failed one does.
        if (TaskState::isFailed(task->stateValue()))
            entity.startSuspended = true;
        task->saveInfoToFile();
        _engine.AddJob(task->uidValue(), entity);
        announceAdded(task->uidValue());
    } catch (const std::exception& error) {
        qCCritical(kavoApp) << error.what();
    }
}

void TaskSession::addJobForTask(const RVUrl::Ptr& task)
{
    DownloadEntity entity;
    buildEntity(entity, task);
    task->getDownloadMapValue(entity.downloadMap);
    // The task's own limit, as its row shows it.
    entity.downloadLimit = int32_t(task->speedLimitValue());
    try {
        _engine.AddJob(task->uidValue(), entity);
    } catch (const Exceptions::RunTimeException& error) {
        qCInfo(kavoApp, "task %u has no job: %s", task->uidValue(), error.what());
    }
    announceAdded(task->uidValue());
}

void TaskSession::announceAdded(uint32_t uid)
{
    if (_added.empty())
        _later([this] { Q_EMIT tasksAdded(std::exchange(_added, {})); });
    _added.push_back(uid);
}
