// The order of the task list, which is also the order in which the engine takes waiting jobs: the smaller
// priority first, unfinished tasks before finished ones.
#include "App/Session/TaskSession.h"

#include "App/Launch/DeferredJobs.h"
#include "App/Seams/EngineCalls.h"
#include "App/Session/EditNames.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Counted with the finished tasks when priorities are renumbered.
constexpr int kStateCompleted = 15;

bool inFinishedGroup(const RVTask& task)
{
    return task.stateValue() == TaskState::finished || task.stateValue() == kStateCompleted;
}

int32_t enginePriority(int64_t priority)
{
    return int32_t(
        std::clamp<int64_t>(priority, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A task with its sort key read once: the renumberings sort every task.
struct Keyed {
    int64_t key;
    uint32_t uid;
    RVTask* task;
};

} // namespace

void TaskSession::addPriorityObservers()
{
    Platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const Platform::Notification& notification) { setTaskPriority(notification); },
        setDownloadTaskPriorityNotification);
}

void TaskSession::setTaskPriority(int step, uint32_t uid)
{
    if (step == 0 || !_tasker)
        return;
    // The table by uid: it holds the tasks added since the list was last read. Each priority is read once.
    const std::map<uint32_t, RVTask::Ptr>& table = _tasker->uidTable();
    std::vector<Keyed> tasks;
    tasks.reserve(table.size());
    for (const auto& [taskUid, task] : table)
        tasks.push_back({int64_t(task->priorityValue()), taskUid, task.get()});
    const auto found = std::find_if(tasks.begin(), tasks.end(), [uid](const Keyed& task) { return task.uid == uid; });
    if (found == tasks.end())
        return;
    const Keyed moved = *found;
    // The list the step walks holds the tasks highest value first, equal values by uid: a step up goes towards its
    // end. Only the task's neighbours on that side are put in order, not the whole list.
    const auto inListOrder = [](const Keyed& a, const Keyed& b) {
        return a.key > b.key || (a.key == b.key && a.uid < b.uid);
    };
    const auto after =
        std::partition(tasks.begin(), tasks.end(), [&](const Keyed& task) { return inListOrder(task, moved); });
    const int64_t before = after - tasks.begin();
    const int64_t behind = int64_t(tasks.size()) - before - 1;
    if ((step < 0 && before == 0) || (step > 0 && behind == 0))
        return;

    std::vector<uint32_t> changed;
    const auto shift = [&changed](const Keyed& task, int64_t by) {
        const auto priority = uint32_t(std::max<int64_t>(0, task.key + by));
        if (priority == task.key)
            return;
        task.task->setPriorityValue(priority);
        changed.push_back(task.uid);
    };
    if (step > 0) {
        // The `step` tasks right after it, in the list's order.
        std::erase_if(tasks, [&](const Keyed& task) { return task.uid == moved.uid && task.task == moved.task; });
        const auto first = tasks.begin() + before;
        const auto last = first + std::min<int64_t>(step, behind);
        std::partial_sort(first, last, tasks.end(), inListOrder);
        for (auto task = first; task != last; ++task)
            shift(*task, 1);
    } else if (before + step >= 0) {
        // The -step tasks right before it, in the list's order.
        const auto first = tasks.begin() + (before + step);
        std::nth_element(tasks.begin(), first, after, inListOrder);
        std::sort(first, after, inListOrder);
        for (auto task = first; task != after; ++task)
            shift(*task, -1);
    }
    shift(moved, -int64_t(step));
    auto& center = Platform::NotificationCenter::defaultCenter();
    for (uint32_t movedUid : changed)
        center.postNotificationName(setDownloadTaskPriorityNotification, nullptr, {{"UID", movedUid}});
    SaveTasks();
}

void TaskSession::setTaskPriority(const Platform::Notification& notification)
{
    const auto uid = uint32_t(Platform::lookup(notification.userInfo, "UID").toUInt64());
    const RVTask::Ptr task = _tasker ? _tasker->taskWithUID(uid) : nullptr;
    if (!task)
        return;
    const int32_t priority = enginePriority(task->priorityValue());
    dropEngineErrors("SetJobPriority", uid, [&] { _engine.SetJobPriority(uid, priority); });
}

void TaskSession::updatePriority()
{
    if (!_tasker)
        return;
    _tasker->setAllowCaching(false);
    renumberPriorities({}, _tasker->allTask());
}

void TaskSession::renumberPriorities(const std::map<uint32_t, int64_t>& moved, const std::vector<RVTask::Ptr>& all)
{
    // What the renumbering needs of each task, read in one walk: each walk through every task costs.
    struct Numbered {
        int64_t key;
        RVTask* task;
        uint32_t uid;
        std::optional<uint32_t> had;
        bool finished;
    };
    std::vector<Numbered> tasks;
    tasks.reserve(all.size());
    for (const RVTask::Ptr& task : all) {
        const Platform::Value& had = task->value("priority");
        const uint32_t uid = task->uidValue();
        const auto found = moved.find(uid);
        tasks.push_back({found != moved.end() ? found->second : int64_t(uint32_t(had.toUInt64())), task.get(), uid,
                         had.isAbsent() ? std::nullopt : std::optional(uint32_t(had.toUInt64())),
                         inFinishedGroup(*task)});
    }
    // By ascending priority already, unless some tasks move.
    if (!moved.empty())
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const Numbered& a, const Numbered& b) { return a.key < b.key; });
    std::vector<std::pair<uint32_t, int32_t>> priorities;
    priorities.reserve(tasks.size());
    KavoTasker::Numbers changed;
    uint32_t unfinished = 0;
    uint32_t finished = KavoTasker::completeTaskPriorityBase;
    for (const Numbered& task : tasks) {
        const uint32_t priority = task.finished ? finished++ : unfinished++;
        if (task.had != priority)
            changed.emplace_back(task.task, priority);
        priorities.emplace_back(task.uid, enginePriority(priority));
    }
    _tasker->setPriorities(changed);
    _engine.queuePriorities(priorities);
    givePriorities();
    _tasker->setAllowCaching(false);
}

// Every engine call of a renumbering in one pass would hold the main loop for a long list: a slice now, the rest in
// the passes after.
void TaskSession::givePriorities()
{
    constexpr size_t prioritiesPerSlice = 2048;
    if (!_engine.givePriorities(prioritiesPerSlice) || _givingPriorities)
        return;
    _givingPriorities = true;
    _later([this] {
        _givingPriorities = false;
        givePriorities();
    });
}

// A selected task's new place is worked out as a signed number: one moved above the first of its group goes
// below 0, which puts it first when the groups are renumbered.
void TaskSession::moveSelectedTasksTo(bool top)
{
    if (!_tasker)
        return;
    // The groups are counted afresh: the cached list may miss the tasks added since. The selection is found in the
    // same list, without building the table by uid.
    _tasker->setAllowCaching(false);
    const std::vector<RVTask::Ptr> all = _tasker->allTask();
    std::vector<RVTask::Ptr> selected = KavoTasker::tasksWithUIDS(_view.selectedTasksUids(), all);
    std::erase(selected, nullptr);
    std::stable_sort(selected.begin(), selected.end(), [](const RVTask::Ptr& a, const RVTask::Ptr& b) {
        return a->priorityValue() < b->priorityValue();
    });
    const auto completed = int64_t(std::count_if(
        all.begin(), all.end(), [](const RVTask::Ptr& task) { return task->stateValue() == TaskState::finished; }));
    const int64_t others = int64_t(all.size()) - completed;
    std::map<uint32_t, int64_t> moved;
    for (const RVTask::Ptr& task : selected) {
        const int64_t distance = task->stateValue() == TaskState::finished ? completed : others;
        const int64_t priority = int64_t(task->priorityValue()) + (top ? -distance : distance);
        const uint32_t uid = task->uidValue();
        moved[uid] = priority;
        dropEngineErrors("SetJobPriority", uid, [&] { _engine.SetJobPriority(uid, enginePriority(priority)); });
    }
    renumberPriorities(moved, all);
    _tasker->updateOrder();
    SaveTasks();
    _visibleTasks.followNewTasks();
}
