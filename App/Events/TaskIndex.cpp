/*
 * Looks tasks up by uid in a map that is filled on the first find and corrected as it is used. A
 * mapped task is checked again at each find; one that no longer fits is dropped and the store is
 * asked instead.
 */
#include "App/Events/TaskIndex.h"

#include "Model/Store/KavoTasker.h"

bool TaskIndex::isCurrent(const RVTask& task, uint32_t uid)
{
    // A record deleted from the store has no context any more (or is about to lose it).
    return task.managedObjectContext() && !task.isDeleted() && !task.isDeletedTaskValue() && task.uidValue() == uid;
}

RVUrl::Ptr TaskIndex::find(uint32_t uid)
{
    if (!_filled) {
        _filled = true;
        for (const auto& [taskUid, task] : _tasker.allTasks()) {
            if (RVUrl::Ptr url = std::dynamic_pointer_cast<RVUrl>(task))
                _tasks.emplace(taskUid, std::move(url));
        }
    }
    if (const auto found = _tasks.find(uid); found != _tasks.end()) {
        if (isCurrent(*found->second, uid))
            return found->second;
        // Must go before the lookup below, since emplace does not replace an entry already under
        // this uid.
        _tasks.erase(found);
    }
    RVUrl::Ptr task = std::dynamic_pointer_cast<RVUrl>(_tasker.taskWithUID(uid));
    if (!task || !isCurrent(*task, uid))
        return nullptr;
    _tasks.emplace(uid, task);
    return task;
}
