/*
 * Keeps two tables of tasks, the active ones and those downloading, in step with each task's
 * state, so that readers need not search the store. The constructor files the given tasks, then an
 * observer on "state" files a task again whenever its state is set. Deleted records cause no state
 * change here, so the two readers drop them while walking a table.
 */
#include "Model/Store/ActiveTasks.h"

#include "Model/Records/TaskStates.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <algorithm>
#include <tuple>

namespace {

// The tasks of the table not marked deleted. Deleted records are forgotten here rather than at each place that
// deletes one.
template <class Take> void eachListed(GradualHashMap<const RVTask*, RVTask::Ptr>& table, Take take)
{
    // Returning true drops the entry, false keeps it. A task that is only marked deleted is
    // skipped but stays in the table, so it is listed again if the mark is taken off.
    table.forEachErasing([&](const RVTask*, const RVTask::Ptr& task) {
        if (task->isDeleted())
            return true;
        if (!task->isDeletedTaskValue())
            take(task);
        return false;
    });
}

} // namespace

// Downloading is one of these states, so a task in the downloading table is in the active one too.
bool ActiveTasks::isActive(int state)
{
    return state == TaskState::downloading || state == TaskState::finalization || state == TaskState::queued ||
           state == TaskState::resumableError;
}

void ActiveTasks::Tables::take(const RVTask::Ptr& task)
{
    // Both tables are settled from the present state alone, so repeated calls do no harm. A task
    // going from downloading to queued stays in the first table and leaves the second.
    const int state = task->stateValue();
    const bool listed = !task->isDeleted();
    if (listed && isActive(state))
        active.set(task.get(), task);
    else
        active.erase(task.get());
    if (listed && state == TaskState::downloading)
        downloading.set(task.get(), task);
    else
        downloading.erase(task.get());
}

ActiveTasks::ActiveTasks(Platform::ObjectContext& context, const std::vector<RVTask::Ptr>& tasks)
    : _tables(std::make_shared<Tables>())
{
    for (const RVTask::Ptr& task : tasks)
        _tables->take(task);
    // The null object asks for changes of any object, hence the cast that lets only tasks through.
    // The weak pointer keeps the observer from holding the tables alive: once this object is gone,
    // the lock fails and the call does nothing.
    context.addObserver(nullptr, "state",
                        [weak = std::weak_ptr<Tables>(_tables)](Platform::ManagedObject& object, std::string_view) {
                            const std::shared_ptr<Tables> tables = weak.lock();
                            if (tables && dynamic_cast<RVTask*>(&object))
                                tables->take(std::static_pointer_cast<RVTask>(object.shared_from_this()));
                        });
}

ActiveTasks::~ActiveTasks() = default;

std::vector<RVTask::Ptr> ActiveTasks::byPriority()
{
    // The sort keys are read once per task, before sorting, so comparisons do not look values up
    // again. Since false sorts before true, a task without a priority comes before one with
    // priority 0, which the number alone could not tell apart.
    struct Keyed {
        bool present;
        uint64_t priority;
        int64_t storeOrder;
        RVTask::Ptr task;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(_tables->active.size());
    eachListed(_tables->active, [&](const RVTask::Ptr& task) {
        const Platform::Value& priority = task->value("priority");
        keyed.push_back(
            {!priority.isAbsent(), priority.isAbsent() ? 0 : priority.toUInt64(), task->storeOrder(), task});
    });
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.present, a.priority, a.storeOrder) < std::tie(b.present, b.priority, b.storeOrder);
    });
    std::vector<RVTask::Ptr> tasks;
    tasks.reserve(keyed.size());
    for (Keyed& entry : keyed)
        tasks.push_back(std::move(entry.task));
    return tasks;
}

std::vector<RVTask::Ptr> ActiveTasks::downloading()
{
    std::vector<RVTask::Ptr> tasks;
    tasks.reserve(_tables->downloading.size());
    eachListed(_tables->downloading, [&](const RVTask::Ptr& task) { tasks.push_back(task); });
    return tasks;
}
