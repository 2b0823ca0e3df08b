// The task list's face over the task session, the visible list and the store's task manager.
#include "App/AppDelegate.h"
#include "App/Faces/WindowFaces.h"
#include "App/Session/TaskSession.h"
#include "Model/Store/KavoTasker.h"

namespace {

class TaskListOverSession : public TaskListFace {
public:
    explicit TaskListOverSession(AppDelegate& app) : _app(app) {}

    TaskSession& session() const override { return _app.session(); }
    VisibleTasks& visibleTasks() const override { return _app.visibleTasks(); }
    ViewState& viewState() const override { return _app.viewState(); }
    Prompt& prompt() const override { return _app.prompt(); }
    void hideSearch() override { _app.hideSearch(); }

    bool isStoreOpen() const override { return _app.tasker(); }
    RVTask::Ptr taskWithUid(uint32_t uid) const override
    {
        return _app.tasker() ? _app.tasker()->taskWithUID(uid) : nullptr;
    }
    std::vector<RVTask::Ptr> tasksWithUids(const std::vector<uint32_t>& uids) const override
    {
        return _app.tasker() ? _app.tasker()->tasksWithUIDS(uids) : std::vector<RVTask::Ptr>{};
    }
    std::vector<RVTask::Ptr> allTasks() const override
    {
        std::vector<RVTask::Ptr> tasks;
        if (_app.tasker())
            for (const auto& [uid, task] : _app.tasker()->allTasks())
                tasks.push_back(task);
        return tasks;
    }
    std::vector<RVTask::Ptr> activeTasks() const override
    {
        return _app.tasker() ? _app.tasker()->activeTasks() : std::vector<RVTask::Ptr>{};
    }
    std::vector<RVTask::Ptr> downloadingTasks() const override
    {
        return _app.tasker() ? _app.tasker()->downloadingTasks() : std::vector<RVTask::Ptr>{};
    }

    void showMainWindow() override { _app.showMainWindow(); }
    bool singleTaskStart(const RVTask::Ptr& task) override { return _app.session().singleTaskStart(task); }
    bool singleTaskStop(const RVTask::Ptr& task) override { return _app.session().singleTaskStop(task); }
    void resetRestartQuestion() override { _app.session().resetRestartQuestion(); }
    void startAllTasks() override { _app.session().startAllTasks(); }
    void stopAllTasks() override { _app.session().stopAllTasks(); }
    void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) override
    {
        _app.session().deleteTasks(uids, withFiles);
        if (_app.tasker())
            _app.tasker()->setAllowCaching(false);
    }

    void setTaskPriority(int step, uint32_t uid) override { _app.session().setTaskPriority(step, uid); }
    void priorityStepped() override
    {
        _app.session().updatePriority();
        if (_app.tasker())
            _app.tasker()->updateOrder();
    }
    void moveSelectedTasksTo(bool top) override { _app.session().moveSelectedTasksTo(top); }
    void priorityChanged() override { _app.session().priorityChanged(); }

private:
    AppDelegate& _app;
};

} // namespace

std::unique_ptr<TaskListFace> taskListFaceOf(AppDelegate& app)
{
    return std::make_unique<TaskListOverSession>(app);
}
