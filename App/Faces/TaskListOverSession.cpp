// The task list's face over the task session, the visible list and the store's task manager.
#include "App/Faces/WindowFaces.h"
#include "App/Session/TaskSession.h"
#include "App/Store/TaskStore.h"
#include "Model/Store/KavoTasker.h"

namespace {

// Commands go to the session and lookups go to the store's tasker. The two sides differ when no
// store is open: lookups then give null or an empty list, while commands still reach the session.
class TaskListOverSession : public TaskListFace {
public:
    explicit TaskListOverSession(TaskListParts parts) : _parts(std::move(parts)) {}

    TaskSession& session() const override { return _parts.session; }
    VisibleTasks& visibleTasks() const override { return _parts.visibleTasks; }
    ViewState& viewState() const override { return _parts.viewState; }
    Prompt& prompt() const override { return _parts.prompt; }
    void hideSearch() override { _parts.hideSearch(); }

    // Each use of tasker() in this class comes after this check. It is asked anew on every call
    // and not remembered, so the answers follow the store as it opens or closes.
    bool isStoreOpen() const override { return _parts.store.context() != nullptr; }
    RVTask::Ptr taskWithUid(uint32_t uid) const override
    {
        // Null can mean a closed store as well as whatever the tasker answers for an unknown uid,
        // so a caller cannot tell the two apart without isStoreOpen().
        return isStoreOpen() ? _parts.store.tasker().taskWithUID(uid) : nullptr;
    }
    std::vector<RVTask::Ptr> tasksWithUids(const std::vector<uint32_t>& uids) const override
    {
        return isStoreOpen() ? _parts.store.tasker().tasksWithUIDS(uids) : std::vector<RVTask::Ptr>{};
    }
    std::vector<RVTask::Ptr> allTasks() const override
    {
        std::vector<RVTask::Ptr> tasks;
        // The tasker holds its tasks as uid and task pairs. Only the tasks are taken, in the order
        // the container yields them, which need not be the order of the visible list.
        if (isStoreOpen())
            for (const auto& [uid, task] : _parts.store.tasker().allTasks())
                tasks.push_back(task);
        return tasks;
    }
    std::vector<RVTask::Ptr> activeTasks() const override
    {
        return isStoreOpen() ? _parts.store.tasker().activeTasks() : std::vector<RVTask::Ptr>{};
    }
    std::vector<RVTask::Ptr> downloadingTasks() const override
    {
        return isStoreOpen() ? _parts.store.tasker().downloadingTasks() : std::vector<RVTask::Ptr>{};
    }

    void showMainWindow() override { _parts.showMainWindow(); }
    bool singleTaskStart(const RVTask::Ptr& task) override { return _parts.session.singleTaskStart(task); }
    bool singleTaskStop(const RVTask::Ptr& task) override { return _parts.session.singleTaskStop(task); }
    void resetRestartQuestion() override { _parts.session.resetRestartQuestion(); }
    void startAllTasks() override { _parts.session.startAllTasks(); }
    void stopAllTasks() override { _parts.session.stopAllTasks(); }
    void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) override
    {
        // The session deletes first, and only then is the tasker's caching switched off. The store
        // check covers the second step alone.
        _parts.session.deleteTasks(uids, withFiles);
        if (isStoreOpen())
            _parts.store.tasker().setAllowCaching(false);
    }

    // Passes on the step for one task only. The work for the list as a whole is left to
    // priorityStepped().
    void setTaskPriority(int step, uint32_t uid) override { _parts.session.setTaskPriority(step, uid); }
    void priorityStepped() override
    {
        // The session updates the priorities before the tasker updates its order; swapped, the
        // order would be worked out before that update.
        _parts.session.updatePriority();
        if (isStoreOpen())
            _parts.store.tasker().updateOrder();
    }
    void moveSelectedTasksTo(bool top) override { _parts.session.moveSelectedTasksTo(top); }
    void priorityChanged() override { _parts.session.priorityChanged(); }

private:
    TaskListParts _parts;
};

} // namespace

std::unique_ptr<TaskListFace> taskListFaceOver(TaskListParts parts)
{
    return std::make_unique<TaskListOverSession>(std::move(parts));
}
