// The one door for a task's state and the record of stops the engine still owes an answer for; what the session
// answers for through its parts.
#include "App/Session/TaskSession.h"

#include "App/Events/TaskIndex.h"
#include "App/Seams/DialogSides.h"
#include "App/Session/TaskCompletion.h"
#include "App/Session/TaskEdit.h"
#include "App/Session/TaskEvents.h"
#include "App/Session/TaskLogMessages.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"

#include <algorithm>
#include <initializer_list>

TaskSession::TaskSession(KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine, TargetFolders& targetFolders,
                         VisibleTasks& visibleTasks, Scheduler& scheduler, CompletionActions& completion,
                         UsageStatistics& statistics, TaskTags& tags, Prompt& prompt, const ViewState& view,
                         const DialogSides& dialogs)
    : _tasker(tasker),
      _tagger(tagger),
      _engine(engine),
      _targetFolders(targetFolders),
      _visibleTasks(visibleTasks),
      _scheduler(scheduler),
      _prompt(prompt),
      _view(view),
      _folderChooser(*dialogs.folderChooser),
      _taskLogMessages(std::make_unique<TaskLogMessages>(*this)),
      _taskCompletion(
          std::make_unique<TaskCompletion>(*this, tasker, targetFolders, visibleTasks, completion, statistics, tags)),
      _folderListings(std::make_unique<FolderListings>(*this, tasker, tagger, engine, targetFolders, visibleTasks,
                                                       *dialogs.ftpList)),
      _taskEvents(std::make_unique<TaskEvents>(*this, *_taskLogMessages, *_taskCompletion, *_folderListings, tasker,
                                               tagger, engine, scheduler, completion, visibleTasks, prompt, view,
                                               *dialogs.credentials)),
      _taskEdit(std::make_unique<TaskEdit>(*this, tasker, tagger, engine, scheduler, statistics, tags, visibleTasks,
                                           *dialogs.modalWindows, *dialogs.newTask, *dialogs.credentials))
{
    connect(_taskEvents.get(), &TaskEvents::taskChanged, this, &TaskSession::taskChanged);
    connect(_taskEvents.get(), &TaskEvents::tasksChanged, this, &TaskSession::tasksChanged);
    connect(_taskEvents.get(), &TaskEvents::tasksProgressed, this, &TaskSession::tasksProgressed);
    connect(_taskEvents.get(), &TaskEvents::logWindowCloseRequested, this, &TaskSession::logWindowCloseRequested);
    connect(_taskEdit.get(), &TaskEdit::editFinished, this, &TaskSession::editFinished);
    connect(_taskEdit.get(), &TaskEdit::editDialogClosed, this, &TaskSession::editDialogClosed);
    connect(_taskCompletion.get(), &TaskCompletion::taskChanged, this, &TaskSession::taskChanged);
    connect(_taskCompletion.get(), &TaskCompletion::taskCompleted, this, &TaskSession::taskCompleted);
    connect(_taskCompletion.get(), &TaskCompletion::downloadFollowUpDone, this, &TaskSession::downloadFollowUpDone);
    // The task list follows each change itself (it lies below the session, which hands it its news).
    connect(this, &TaskSession::tasksAdded, &visibleTasks, &VisibleTasks::tasksAdded);
    connect(this, &TaskSession::taskChanged, &visibleTasks, &VisibleTasks::taskChanged);
    connect(this, &TaskSession::tasksProgressed, &visibleTasks, &VisibleTasks::tasksProgressed);
}

// The event pump's sink outlives it safely.
TaskSession::~TaskSession() = default;

void TaskSession::addObservers()
{
    _taskEvents->makeEventPump();
}

void TaskSession::removeObservers()
{
    _taskEvents->removeEventPump();
}

void TaskSession::setTaskState(RVTask& task, int state, StateFollowUp followUp)
{
    task.setStateValue(state);
    withdrawTaskQuestions(task.uidValue());
    if (followUp == StateFollowUp::saveAndRefreshRow)
        SaveTasks();
    if (followUp != StateFollowUp::none)
        Q_EMIT taskChanged(task.uidValue());
}

void TaskSession::launchFinished()
{
    _taskEvents->launchFinished();
}

void TaskSession::SaveTasks()
{
    if (_tasker.managedObjectContext())
        _tasker.save();
}

RVUrl::Ptr TaskSession::taskWithEventUid(uint32_t uid)
{
    if (!_tasker.managedObjectContext())
        return nullptr;
    if (!_taskIndex)
        _taskIndex = std::make_unique<TaskIndex>(_tasker);
    return _taskIndex->find(uid);
}

void TaskSession::keepUnansweredStops()
{
    // The task, when its state is one of `from`, stored in `to`: stopped on purpose, or waiting.
    const auto storeAs = [this](uint32_t uid, std::initializer_list<int> from, int to) {
        const RVTask::Ptr task = _tasker.managedObjectContext() ? _tasker.taskWithUID(uid) : nullptr;
        if (!task || std::find(from.begin(), from.end(), task->stateValue()) == from.end())
            return;
        task->setIsSuspendedValue(to == TaskState::suspended);
        setTaskState(*task, to, StateFollowUp::none);
    };
    // The engine is not heard from again once quitting begins, and a download stored as running goes on at the
    // next start: one the user stopped is stored stopped even while its stop is still under way.
    for (const uint32_t uid : _stoppingJobs.uids())
        storeAs(uid, {TaskState::downloading}, TaskState::suspended);
    // Those a Stop all has not reached yet are stored stopped too: a download stored waiting or running goes on
    // at the next start.
    for (const uint32_t uid : _toStop)
        if (!_startedSinceStopAll.contains(uid))
            storeAs(uid, {TaskState::downloading, TaskState::queued}, TaskState::suspended);
    _toStop.clear();
    // Those asked to start that a slice has not reached yet are stored waiting, as if started: a stopped one would
    // stay stopped at the next start. One stopped after it was asked stays stopped.
    for (const StartAsked& asked : _toStart) {
        const auto stopped = _stoppedAfterCall.find(asked.uid);
        if (stopped == _stoppedAfterCall.end() || stopped->second < asked.call)
            storeAs(asked.uid, {TaskState::suspended}, TaskState::queued);
    }
    _toStart.clear();
    // So are those a batch still adding was to start once all were in.
    for (const uint32_t uid : std::exchange(_startLater, {}))
        storeAs(uid, {TaskState::suspended}, TaskState::queued);
}

void TaskSession::initMsgDict()
{
    _taskLogMessages->initMsgDict();
}

const TaskLogTexts& TaskSession::logTexts() const
{
    return _taskLogMessages->logTexts();
}

void TaskSession::finishPlacingFiles()
{
    _taskCompletion->finishPlacingFiles();
}

void TaskSession::finishPlacedFiles()
{
    _taskCompletion->finishPlacedFiles();
}

void TaskSession::installEventPump()
{
    _taskEvents->installEventPump();
}

bool TaskSession::addsListedFiles() const
{
    return _folderListings->addsListedFiles();
}

void TaskSession::dropListings()
{
    _folderListings->dropListings();
}

void TaskSession::reloadUI()
{
    _folderListings->reloadUI();
}

void TaskSession::setFolderDownloadBounds(FolderDownloadBounds bounds)
{
    _folderListings->setFolderDownloadBounds(bounds);
}

void TaskSession::editTask(uint32_t uid)
{
    _taskEdit->editTask(uid);
}

void TaskSession::editTaskComplited(std::optional<Platform::Dictionary> params)
{
    _taskEdit->editTaskComplited(std::move(params));
}

void TaskSession::editTaskURLComplitedWithDictionary(const Platform::Dictionary& params)
{
    _taskEdit->editTaskURLComplitedWithDictionary(params);
}
