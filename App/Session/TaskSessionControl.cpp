// Starting and stopping tasks: one task as its state asks, the start and stop notifications, all tasks at once,
// the failed ones again.
#include "App/Session/TaskSession.h"

#include "App/Events/SliceTurns.h"
#include "App/Folders/FolderChecks.h"
#include "App/Folders/TargetFolders.h"
#include "App/Launch/DeferredJobs.h"
#include "App/Log/AppLog.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Seams/Prompt.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/LocalizedStrings.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Stopped, scheduled or failed (11 and above): a start resumes these.
bool isStoppedOrFailed(int state)
{
    return state == TaskState::suspended || state == TaskState::scheduled || state >= TaskState::resumableError;
}

bool isRunningQueuedOrFailed(int state)
{
    return state == TaskState::downloading || state == TaskState::queued || state == TaskState::resumableError;
}

// The table's tasks that `wanted` keeps, by priority: those of a hundred thousand a command acts on are sorted, not
// every one.
std::vector<RVTask::Ptr> byPriority(const std::map<uint32_t, RVTask::Ptr>& table,
                                    const std::function<bool(const RVTask&)>& wanted)
{
    std::vector<RVTask::Ptr> tasks;
    for (const auto& [uid, task] : table)
        if (wanted(*task))
            tasks.push_back(task);
    std::stable_sort(tasks.begin(), tasks.end(), [](const RVTask::Ptr& a, const RVTask::Ptr& b) {
        return a->priorityValue() < b->priorityValue();
    });
    return tasks;
}

// Each start looks at the task's folder on disk, and each start or stop changes a row and a job: a hundred
// thousand take seconds. A slice takes up to this many, fewer once its time is out, but always a few (under a
// sanitizer one start alone may take a millisecond).
constexpr size_t kTasksPerSlice = 256;
constexpr size_t kTasksPerSliceAtLeast = 16;

// Whether a slice that ends at `sliceEnd` and has done `done` tasks ends here.
bool sliceIsOver(size_t done, std::chrono::steady_clock::time_point sliceEnd)
{
    return done == kTasksPerSlice || (done >= kTasksPerSliceAtLeast && std::chrono::steady_clock::now() >= sliceEnd);
}

std::vector<uint32_t> uidsOf(const std::vector<RVTask::Ptr>& tasks)
{
    std::vector<uint32_t> uids;
    uids.reserve(tasks.size());
    for (const RVTask::Ptr& task : tasks)
        uids.push_back(task->uidValue());
    return uids;
}

} // namespace

bool TaskSession::inEngine(const char* operation, uint32_t uid, const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const std::exception& error) {
        qCDebug(kavoApp, "%s %u: %s", operation, uid, error.what());
        return false;
    }
}

bool TaskSession::singleTaskStart(uint32_t uid)
{
    return singleTaskStart(_tasker.managedObjectContext() ? _tasker.taskWithUID(uid) : nullptr);
}

bool TaskSession::singleTaskStart(const RVTask::Ptr& task)
{
    if (task && !_toStop.empty())
        _startedSinceStopAll.insert(task->uidValue());
    const bool started = startAsStateAsks(task);
    // Started or not, the row shows the task as it now stands.
    if (task)
        Q_EMIT taskChanged(task->uidValue());
    return started;
}

void TaskSession::startTasks(const std::vector<uint32_t>& uids)
{
    // Asked for after a Stop all still under way: it leaves them be.
    if (!_toStop.empty())
        _startedSinceStopAll.insert(uids.begin(), uids.end());
    ++_startCalls;
    for (const uint32_t uid : uids) {
        _toStart.push_back({uid, _startCalls});
        _startLater.erase(uid);
    }
    // A start asked for while a slice's question shows waits for that slice's end.
    if (!_startingSlice && !_startSliceDue)
        startSlice();
}

void TaskSession::startSlice()
{
    const auto sliceEnd = SliceTurns::sliceEnd();
    _startingSlice = true;
    for (size_t started = 0; !_toStart.empty(); ++started) {
        if (sliceIsOver(started, sliceEnd))
            break;
        const StartAsked asked = _toStart.front();
        _toStart.pop_front();
        const auto stopped = _stoppedAfterCall.find(asked.uid);
        if (stopped == _stoppedAfterCall.end() || stopped->second < asked.call)
            singleTaskStart(asked.uid);
    }
    _startingSlice = false;
    // Each slice's new states are saved with it: a hundred thousand left to the next save would make it long.
    SaveTasks();
    if (_toStart.empty()) {
        _stoppedAfterCall.clear();
        return;
    }
    sliceLater(_startSliceDue, &TaskSession::startSlice);
}

void TaskSession::sliceLater(bool& due, void (TaskSession::*slice)())
{
    due = true;
    _later([this, &due, slice] {
        // Another long work's slice ran in this turn of the loop (the engine events' pump): this one follows in the
        // next.
        if (!SliceTurns::claim(this)) {
            sliceLater(due, slice);
            return;
        }
        due = false;
        (this->*slice)();
    });
}

bool TaskSession::isStoreTask(const RVTask::Ptr& task) const
{
    return task && _tasker.managedObjectContext() && _tasker.taskWithUID(task->uidValue()) == task;
}

struct TaskSession::TaskQuestion {
    RVTask::Ptr task;
    std::function<bool(int state)> asksAbout;
    // The question stands while this lives.
    std::unique_ptr<QObject> subject = std::make_unique<QObject>();
};

PromptAnswer TaskSession::askAboutTask(PromptRequest request, const RVTask::Ptr& task,
                                       std::function<bool(int state)> asksAbout)
{
    TaskQuestion question{task, std::move(asksAbout)};
    request.subject = question.subject.get();
    _taskQuestions.push_back(&question);
    const PromptAnswer answer = _prompt.ask(request);
    std::erase(_taskQuestions, &question);
    return answer;
}

void TaskSession::withdrawTaskQuestions(uint32_t uid)
{
    for (TaskQuestion* question : _taskQuestions) {
        if (!question->subject || question->task->uidValue() != uid)
            continue;
        if (!isStoreTask(question->task) || (question->asksAbout && !question->asksAbout(question->task->stateValue())))
            question->subject.reset();
    }
}

bool TaskSession::startAsStateAsks(const RVTask::Ptr& task)
{
    _isShowMessageOnDiskIsFull = true;
    const auto url = std::dynamic_pointer_cast<RVUrl>(task);
    if (!url || url->typeValue() != 0)
        return false;
    // Its job as launch would have added it, before the start changes the task.
    _engine.addNow(url->uidValue());
    const int state = url->stateValue();
    if (state != TaskState::finished && (!checkDownloadPath(url) || !isStoreTask(url) || url->stateValue() != state))
        return false;
    if (isStoppedOrFailed(state))
        return startStoppedTask(url);
    if (state == TaskState::finished)
        return restartFinishedTask(url);
    return false;
}

bool TaskSession::startStoppedTask(const RVUrl::Ptr& task)
{
    const uint32_t uid = task->uidValue();
    task->setIsDeletedTask(Platform::Value());
    task->setIsStartedStop(false);
    if (_targetFolders.validateTargetFolder(task, _tasker)) {
        // The task has just moved into the Downloads folder: its job starts there from zero.
        task->createWrapper();
        DownloadEntity entity;
        buildEntity(entity, task);
        inEngine("RestartJob", uid, [&] { _engine.RestartJob(uid, entity); });
    }
    std::error_code error;
    if (!fs::is_directory(task->wrapperPath(), error)) {
        // The engine's job knows what it has; the package only has to be there again.
        task->createWrapper();
        inEngine("ResumeJob", uid, [&] { _engine.ResumeJob(uid, true); });
        return true;
    }
    try {
        if (task->needReloadTask()) {
            task->setneedReloadTask(false);
            const DownloadEntity entity = resumeEntity(task);
            inEngine("RemoveJob", uid, [&] { _engine.RemoveJob(uid); });
            inEngine("AddJob", uid, [&] { _engine.AddJob(uid, entity); });
        }
        _engine.StartJob(uid);
    } catch (const std::exception& failure) {
        qCWarning(kavoApp, "task %u did not start: %s", uid, failure.what());
        return false;
    }
    return true;
}

bool TaskSession::restartFinishedTask(const RVUrl::Ptr& task)
{
    const uint32_t uid = task->uidValue();
    const fs::path file = task->targetFilePath().value_or("");
    // A file that is gone (or cannot be replaced) is downloaded again without asking.
    int answer = PromptAnswer::firstButton;
    if (FolderChecks::exists(file) && FolderChecks::isWritableFolder(file.parent_path())) {
        if (_showAllertForCompliteTask) {
            PromptRequest request{PromptStyle::Warning,
                                  "LinkInListMessageText3",
                                  TaskLogTexts::formatted(Platform::localizedStringForKey("LinkInListInformativeText2"),
                                                          task->urlValue()),
                                  {"OKButton", "CancelButton"},
                                  std::nullopt};
            if (_view.selectedTasksUids().size() >= 2)
                request.checkBoxKey = "ApplyToAll";
            const PromptAnswer reply =
                askAboutTask(request, task, [](int state) { return state == TaskState::finished; });
            _showAllertForCompliteTask = !reply.checked;
            _resShowAllertForCompliteTask = reply.code;
        }
        answer = _resShowAllertForCompliteTask;
        if (answer == PromptAnswer::secondButton)
            return false;
    }
    if (!checkDownloadPath(task) || !isStoreTask(task) || task->stateValue() != TaskState::finished)
        return false;
    // Decided before the task leaves its finished state: without a confirmation it stays finished.
    if (answer != PromptAnswer::firstButton)
        return false;
    setTaskState(*task, TaskState::restarting, StateFollowUp::none);
    updatePriority();
    task->setIsDeletedTask(Platform::Value());
    task->setIsStartedStop(false);
    task->createWrapper();
    task->setCompleteTime(std::nullopt);
    task->setLoadedSizeValue(0);
    task->setFileSizeValue(0);
    setTaskState(*task, TaskState::queued, StateFollowUp::none);
    if (task->isSuspendedValue()) {
        inEngine("StartJob", uid, [&] { _engine.StartJob(uid); });
    } else {
        DownloadEntity entity;
        buildEntity(entity, task);
        inEngine("RestartJob", uid, [&] { _engine.RestartJob(uid, entity); });
    }
    return true;
}

DownloadEntity TaskSession::resumeEntity(const RVUrl::Ptr& task)
{
    // The cookie text lives in the package.
    if (!task->cookies())
        task->readCookies();
    DownloadEntity entity;
    buildEntity(entity, task);
    task->getDownloadMapValue(entity.downloadMap);
    entity.downloadLimit = int32_t(task->speedLimitValue());
    entity.validator = task->validator();
    return entity;
}

void TaskSession::resetRestartQuestion()
{
    _showAllertForCompliteTask = true;
    _resShowAllertForCompliteTask = 0;
}

bool TaskSession::singleTaskStop(uint32_t uid)
{
    return singleTaskStop(_tasker.managedObjectContext() ? _tasker.taskWithUID(uid) : nullptr);
}

bool TaskSession::singleTaskStop(const RVTask::Ptr& task)
{
    if (task && !_toStart.empty())
        _stoppedAfterCall[task->uidValue()] = _startCalls;
    if (task)
        _startLater.erase(task->uidValue());
    const auto url = std::dynamic_pointer_cast<RVUrl>(task);
    if (!url || url->typeValue() != 0 || !isRunningQueuedOrFailed(url->stateValue()))
        return true;
    const uint32_t uid = url->uidValue();
    if (!url->isSuportResumeValue() && !_stopSelected && !_dontShowDeleteAlert) {
        const PromptAnswer answer = askAboutTask({PromptStyle::Warning,
                                                  "msgWantStop",
                                                  Platform::localizedStringForKey("infoWantStop"),
                                                  {"StopButton", "CancelButton"},
                                                  std::nullopt},
                                                 url, isRunningQueuedOrFailed);
        if (answer.code != PromptAnswer::firstButton)
            return false;
        // The download may have ended, or the task gone, while the question showed: nothing is left to stop, and
        // a stop nobody answers would take the task's next failure for itself.
        if (!isStoreTask(url) || !isRunningQueuedOrFailed(url->stateValue()))
            return true;
    }
    // The engine answers this stop; until it does, a worker's failure is the stop's and not an error.
    if (inEngine("StopJob", uid, [&] { _engine.StopJob(uid); }))
        addStopingJob(uid);
    url->setIsStartedStop(true);
    // A queued job has nothing to wait for; a running one is stopped when the engine reports it.
    if (url->stateValue() == TaskState::queued) {
        url->setIsSuspendedValue(true);
        setTaskState(*url, TaskState::suspended, StateFollowUp::none);
    }
    Q_EMIT taskChanged(uid);
    return true;
}

void TaskSession::TaskStart(uint32_t uid)
{
    resetRestartQuestion();
    startTasks({uid});
}

void TaskSession::startAllTasks()
{
    _later([this] { startAllTasksHandler(); });
}

void TaskSession::stopAllTasks()
{
    _later([this] { stopAllTasksHandler(); });
}

void TaskSession::startAllTasksHandler()
{
    const std::vector<RVTask::Ptr> tasks = byPriority(_tasker.allTasks(), [](const RVTask& task) {
        return task.typeValue() != 0 || task.stateValue() != TaskState::finished;
    });
    startTasks(uidsOf(tasks));
}

void TaskSession::stopAllTasksHandler()
{
    _toStart.clear();
    _stoppedAfterCall.clear();
    _startedSinceStopAll.clear();
    // The waiting downloads first, in the engine's order, then the running ones: a running download stopped first
    // frees its place, and the engine would start the next waiting one only for it to be stopped next.
    std::vector<RVTask::Ptr> tasks =
        byPriority(_tasker.allTasks(), [](const RVTask& task) { return isRunningQueuedOrFailed(task.stateValue()); });
    std::stable_partition(tasks.begin(), tasks.end(),
                          [](const RVTask::Ptr& task) { return task->stateValue() == TaskState::queued; });
    _toStop.clear();
    for (const RVTask::Ptr& task : tasks)
        _toStop.push_back(task->uidValue());
    if (!_stopSliceDue)
        stopSlice();
}

void TaskSession::stopSlice()
{
    const auto sliceEnd = SliceTurns::sliceEnd();
    _stopSelected = true;
    for (size_t stopped = 0; !_toStop.empty(); ++stopped) {
        if (sliceIsOver(stopped, sliceEnd))
            break;
        const uint32_t uid = _toStop.front();
        _toStop.pop_front();
        if (!_startedSinceStopAll.contains(uid))
            singleTaskStop(uid);
    }
    _stopSelected = false;
    // As with starts: a hundred thousand new states left to the next save would make it long.
    SaveTasks();
    if (_toStop.empty()) {
        _startedSinceStopAll.clear();
        return;
    }
    sliceLater(_stopSliceDue, &TaskSession::stopSlice);
}

void TaskSession::autoStartResumedTasks()
{
    // Only the few that start are put in order: at launch nearly every task is finished or held.
    std::vector<RVTask::Ptr> tasks = _tasker.allTask();
    std::erase_if(tasks, [](const RVTask::Ptr& task) {
        return task->typeValue() != 0 || task->stateValue() != TaskState::suspended || task->isSuspendedValue() ||
               task->isScheduledValue();
    });
    std::stable_sort(tasks.begin(), tasks.end(), [](const RVTask::Ptr& a, const RVTask::Ptr& b) {
        return a->priorityValue() < b->priorityValue();
    });
    startTasks(uidsOf(tasks));
}

void TaskSession::restartFailedTasks()
{
    const std::vector<RVTask::Ptr> tasks = byPriority(_tasker.allTasks(), [](const RVTask& task) {
        const int state = task.stateValue();
        return state == TaskState::failed || state == TaskState::resumableError || state == TaskState::tooManyErrors;
    });
    startTasks(uidsOf(tasks));
}
