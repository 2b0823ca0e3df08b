// The order of the task list, which is also the order in which the engine takes waiting jobs: the smaller
// priority first, unfinished tasks before finished ones.
#include "App/Session/TaskSession.h"

#include "App/Launch/DeferredJobs.h"
#include "App/Seams/EngineCalls.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Counted with the finished tasks when priorities are renumbered.
constexpr int kStateCompleted = 15;

bool inFinishedGroup(int state)
{
    return state == TaskState::finished || state == kStateCompleted;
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

// The task of each selected uid among `all`: a uid held twice gives its first task in store order, as the table by
// uid would.
std::vector<const TaskNumbers::Row*> selectedAmong(const std::vector<uint32_t>& uids,
                                                   const std::vector<const TaskNumbers::Row*>& all)
{
    std::unordered_map<uint32_t, const TaskNumbers::Row*> byUid;
    for (uint32_t uid : uids)
        byUid.emplace(uid, nullptr);
    for (const TaskNumbers::Row* row : all) {
        if (!row->hasUid)
            continue;
        const auto found = byUid.find(row->uid);
        if (found != byUid.end() && (!found->second || row->storeOrder < found->second->storeOrder))
            found->second = row;
    }
    std::vector<const TaskNumbers::Row*> selected;
    for (uint32_t uid : uids)
        if (const TaskNumbers::Row* row = byUid[uid])
            selected.push_back(row);
    return selected;
}

} // namespace

void TaskSession::setTaskPriority(int step, uint32_t uid)
{
    if (step == 0 || !_tasker.managedObjectContext())
        return;
    // The tasks of the table by uid, read from the numbers kept beside the records.
    const std::vector<const TaskNumbers::Row*> listed = _tasker.numbersByUid();
    std::vector<Keyed> tasks;
    tasks.reserve(listed.size());
    for (const TaskNumbers::Row* row : listed)
        tasks.push_back({int64_t(row->priority), row->uid, row->task.get()});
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
    for (uint32_t movedUid : changed)
        tellEnginePriority(movedUid);
    SaveTasks();
}

void TaskSession::tellEnginePriority(uint32_t uid)
{
    const RVTask::Ptr task = _tasker.managedObjectContext() ? _tasker.taskWithUID(uid) : nullptr;
    if (!task)
        return;
    const int32_t priority = enginePriority(task->priorityValue());
    dropEngineErrors("SetJobPriority", uid, [&] { _engine.SetJobPriority(uid, priority); });
}

void TaskSession::updatePriority()
{
    if (!_tasker.managedObjectContext())
        return;
    _tasker.setAllowCaching(false);
    renumberPriorities({}, _tasker.numbersByPriority());
}

void TaskSession::placeFinishedTask(RVTask& task)
{
    if (!_tasker.managedObjectContext())
        return;
    const std::optional<KavoTasker::Numbers> placed = _tasker.placeFinishedTask(task);
    if (!placed) {
        task.setPriorityValue(_tasker.maxPriorityForCompleteTask());
        updatePriority();
        _tasker.updateOrder();
        return;
    }
    // The others moved up a place each: the engine learns it before its order could change (see DeferredJobs).
    std::optional<int32_t> own;
    std::optional<uint32_t> movedFrom;
    for (const auto& [object, number] : *placed) {
        if (object == &task)
            own = enginePriority(int64_t(number));
        else
            movedFrom = std::min(movedFrom.value_or(uint32_t(number)), uint32_t(number));
    }
    if (own)
        _engine.giveFinishedPriority(task.uidValue(), *own, movedFrom,
                                     [this](uint32_t from) { return unfinishedPriorities(from); });
    _tasker.setAllowCaching(false);
}

std::vector<std::pair<uint32_t, int32_t>> TaskSession::unfinishedPriorities(uint32_t from)
{
    std::vector<std::pair<uint32_t, int32_t>> priorities;
    for (const TaskNumbers::Row* row : _tasker.numbersByUid())
        if (row->hasPriority && row->priority >= from && !inFinishedGroup(row->state))
            priorities.emplace_back(row->uid, enginePriority(row->priority));
    return priorities;
}

void TaskSession::renumberPriorities(const std::map<uint32_t, int64_t>& moved,
                                     const std::vector<const TaskNumbers::Row*>& all)
{
    // In the order they are numbered: as they are, unless some tasks move. The list is in ascending order but for
    // those: they are taken out, put in order among themselves, and merged back, equal keys in the list's order, as a
    // stable sort of the whole list would leave them.
    std::vector<const TaskNumbers::Row*> reordered;
    if (!moved.empty()) {
        struct Keyed {
            int64_t key;
            size_t at;
            const TaskNumbers::Row* row;
        };
        const auto before = [](const Keyed& a, const Keyed& b) {
            return std::tie(a.key, a.at) < std::tie(b.key, b.at);
        };
        std::vector<Keyed> moving;
        for (size_t at = 0; at < all.size(); ++at)
            if (const auto found = moved.find(all[at]->uid); found != moved.end())
                moving.push_back({found->second, at, all[at]});
        std::sort(moving.begin(), moving.end(), before);
        reordered.reserve(all.size());
        auto next = moving.begin();
        for (size_t at = 0; at < all.size(); ++at) {
            if (moved.contains(all[at]->uid))
                continue;
            const Keyed staying{int64_t(all[at]->priority), at, all[at]};
            for (; next != moving.end() && before(*next, staying); ++next)
                reordered.push_back(next->row);
            reordered.push_back(all[at]);
        }
        for (; next != moving.end(); ++next)
            reordered.push_back(next->row);
    }
    std::vector<std::pair<uint32_t, int32_t>> priorities;
    KavoTasker::Numbers changed;
    uint32_t unfinished = 0;
    uint32_t finished = KavoTasker::completeTaskPriorityBase;
    for (const TaskNumbers::Row* row : moved.empty() ? all : reordered) {
        const uint32_t priority = inFinishedGroup(row->state) ? finished++ : unfinished++;
        // The engine knows the others' already: a finished download moves one task, not every job.
        if (row->hasPriority && row->priority == priority)
            continue;
        changed.push_back({row->task.get(), priority});
        priorities.emplace_back(row->uid, enginePriority(priority));
    }
    _tasker.setPriorities(changed);
    _engine.queuePriorities(priorities);
    givePriorities();
    _tasker.setAllowCaching(false);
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
    if (!_tasker.managedObjectContext())
        return;
    // The groups are counted afresh: the cached list may miss the tasks added since. The selection is found in the
    // same list, without building the table by uid.
    _tasker.setAllowCaching(false);
    const std::vector<const TaskNumbers::Row*> all = _tasker.numbersByPriority();
    std::vector<const TaskNumbers::Row*> selected = selectedAmong(_view.selectedTasksUids(), all);
    std::stable_sort(selected.begin(), selected.end(),
                     [](const TaskNumbers::Row* a, const TaskNumbers::Row* b) { return a->priority < b->priority; });
    const auto completed = int64_t(std::count_if(
        all.begin(), all.end(), [](const TaskNumbers::Row* row) { return row->state == TaskState::finished; }));
    const int64_t others = int64_t(all.size()) - completed;
    std::map<uint32_t, int64_t> moved;
    for (const TaskNumbers::Row* task : selected) {
        const int64_t distance = task->state == TaskState::finished ? completed : others;
        const int64_t priority = int64_t(task->priority) + (top ? -distance : distance);
        const uint32_t uid = task->uid;
        moved[uid] = priority;
        dropEngineErrors("SetJobPriority", uid, [&] { _engine.SetJobPriority(uid, enginePriority(priority)); });
    }
    renumberPriorities(moved, all);
    _tasker.updateOrder();
    SaveTasks();
    _visibleTasks.followNewTasks();
}
