// The side of the controller the intake sees: the task operations it makes tasks with, and the signals it follows.
#include "App/AppDelegateIntakeTasks.h"

#include "App/AppDelegate.h"
#include "App/Log/TaskLogTexts.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/IntakeTasks.h"
#include "App/Session/TaskSession.h"
#include "App/Tags/TaskTagging.h"

namespace {

// Gives the intake a narrow view of the controller: each call is passed on to the part that does
// the work, and nothing is remembered here.
class TasksForIntake final : public IntakeTasks {
public:
    // Both arguments are kept by reference, so the intake sees the environment itself and not a
    // copy made at this point.
    TasksForIntake(AppDelegate& app, const AppEnvironment& environment) : _app(app), _environment(environment) {}

    const AppEnvironment& environment() const override { return _environment; }
    KavoTasker* tasker() const override { return _app.tasker(); }
    KavoTagger* tagger() const override { return _app.tagger(); }
    bool isFinishedLoad() const override { return _app.isFinishedLoad(); }
    bool isTerminateApp() const override { return _app.isTerminateApp(); }
    TargetFolders& targetFolders() const override { return _app.targetFolders(); }
    UsageStatistics& statistics() const override { return _app.statistics(); }
    VisibleTasks& visibleTasks() const override { return _app.visibleTasks(); }

    // A new task only has its state set: StateFollowUp::none asks the session for no further step.
    void setNewTaskState(RVTask& task, int state) override
    {
        _app.session().setTaskState(task, state, StateFollowUp::none);
    }
    // Treats a package that could not be made as a failed path check. The message names the folder
    // that holds the package, not the package: for "/data/a.part" it is "/data".
    void failWithoutPackage(const RVTask::Ptr& task, const std::filesystem::path& package,
                            const std::string& why) override
    {
        _app.session().pathCheckFailed(
            task, _app.session().logTexts().packageNotMadeMessage(package.parent_path().string(), why));
    }
    void setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names) override
    {
        // Tagging has its own part of the controller; the session is not involved.
        _app.taskTagging().setTagsForTask(task, names);
    }
    void addNewTaskToEngine(const RVUrl::Ptr& task) override { _app.session().handNewTaskToEngine(task); }
    void addJobForTask(const RVUrl::Ptr& task) override { _app.session().addJobForTask(task); }
    void SaveTasks() override { _app.session().SaveTasks(); }
    void startTasks(const std::vector<uint32_t>& uids) override { _app.session().startTasks(uids); }
    void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) override
    {
        _app.session().deleteTasks(uids, withFiles);
    }
    // The scheduler does this, and byHelper reaches it unchanged.
    void runScheduledTasksHandler(bool byHelper) override { _app.scheduler().runScheduledTasksHandler(byHelper); }

private:
    AppDelegate& _app;
    const AppEnvironment& _environment;
};

} // namespace

// The caller owns the result, which it sees only through the IntakeTasks interface.
std::unique_ptr<IntakeTasks> tasksForIntake(AppDelegate& app, const AppEnvironment& environment)
{
    return std::make_unique<TasksForIntake>(app, environment);
}
