/*
 * Turns calls on the ControllerFace interface into calls on the controller or on the intake.
 * Questions about the application, its parts and its main window go to the controller itself. Work
 * on tasks goes to the session the controller names, reloading the tags to its visible list, and
 * everything that adds a task or takes a drop to the intake. The face keeps no state beyond its
 * two references, so every answer is the one its target gives at that moment.
 */
#include "App/AppDelegateFace.h"

#include "App/AppDelegate.h"
#include "App/Companions/Companions.h"
#include "App/Intake/UrlIntake.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"

namespace {

// Hidden in this file; callers reach it through faceOf and know it only as a ControllerFace.
class DelegateFace : public ControllerFace {
public:
    DelegateFace(AppDelegate& app, UrlIntake& intake) : _app(app), _intake(intake) {}

    // Pointers, unlike the references below. The controller's own list code tests its tasker and
    // tagger for null, so a caller here has to do the same.
    KavoTasker* tasker() const override { return _app.tasker(); }
    KavoTagger* tagger() const override { return _app.tagger(); }
    TaskSession& session() const override { return _app.session(); }
    VisibleTasks& visibleTasks() const override { return _app.visibleTasks(); }
    ViewState& viewState() const override { return _app.viewState(); }
    UsageStatistics& statistics() const override { return _app.statistics(); }
    SpeedControl& speed() const override { return _app.speed(); }
    Prompt& prompt() const override { return _app.prompt(); }
    DesktopSide& desktop() const override { return _app.desktop(); }
    NewTaskDialogSide& newTaskDialog() const override { return _app.newTaskDialog(); }
    CredentialSide& credentials() const override { return _app.credentials(); }
    std::filesystem::path applicationFilesDirectory() const override { return _app.applicationFilesDirectory(); }

    bool isTerminateApp() const override { return _app.isTerminateApp(); }
    void terminate() override { _app.terminate(); }
    void showMainWindow() override { _app.showMainWindow(); }

    // The session is asked for anew on each call and not kept, and its result is handed back
    // unchanged.
    bool singleTaskStart(const RVTask::Ptr& task) override { return _app.session().singleTaskStart(task); }
    bool singleTaskStop(const RVTask::Ptr& task) override { return _app.session().singleTaskStop(task); }
    void resetRestartQuestion() override { _app.session().resetRestartQuestion(); }
    void startAllTasks() override { _app.session().startAllTasks(); }
    void stopAllTasks() override { _app.session().stopAllTasks(); }
    void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) override
    {
        _app.session().deleteTasks(uids, withFiles);
    }

    void setTaskPriority(int step, uint32_t uid) override { _app.session().setTaskPriority(step, uid); }
    void updatePriority() override { _app.session().updatePriority(); }
    void moveSelectedTasksTo(bool top) override { _app.session().moveSelectedTasksTo(top); }
    void priorityChanged() override { _app.session().priorityChanged(); }

    bool reloadTagsTable() override { return _app.visibleTasks().reloadTagsTable(); }
    // A changed selection goes to the controller, although the reload above goes to the visible
    // list.
    void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags) override { _app.selectedTagsChanged(tags); }

    // From here to the drop calls the intake does the work; the two plugin calls after them go to
    // the companions.
    void showAddEditFrame(const Platform::Value& argument) override { _intake.showAddEditFrame(argument); }
    void showAddTaskHandler() override { _intake.showAddTaskHandler(); }
    void addFileListHandler(const Platform::Dictionary& params) override { _intake.addFileListHandler(params); }
    void addTaskAction(const std::string& text) override { _intake.addTaskAction(text); }
    bool draggingEntered(const QMimeData& data) override { return _intake.draggingEntered(data); }
    bool performDragOperation(const QMimeData& data) override { return _intake.performDragOperation(data); }
    void docMenuEnablePlugin() override { _app.companions().docMenuEnablePlugin(); }
    void docMenuDisablePlugin() override { _app.companions().docMenuDisablePlugin(); }

private:
    // Not owned.
    AppDelegate& _app;
    UrlIntake& _intake;
};

} // namespace

// The caller owns the returned face and must drop it before either argument ends.
std::unique_ptr<ControllerFace> faceOf(AppDelegate& controller, UrlIntake& intake)
{
    return std::make_unique<DelegateFace>(controller, intake);
}
