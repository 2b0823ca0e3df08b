/*
 * Passes calls from tests on to the controller and its intake, holding nothing but references to
 * the two. Operations on tasks go to the controller's session, the tag table to its visible tasks,
 * the plugin menu to its companions, and new tasks to the intake. No part is cached: each call
 * asks the controller again, so a manager that was null before the store opened is found once it
 * exists.
 */
#include "ControllerReach.h"

#include "App/AppDelegate.h"
#include "App/Companions/Companions.h"
#include "App/Intake/UrlIntake.h"
#include "App/Session/TaskSession.h"
#include "App/TaskList/VisibleTasks.h"

namespace AppTests {

// Const covers the reach alone; what it returns can still be changed through the pointer.
KavoTasker* ControllerReach::tasker() const
{
    return _app.tasker();
}
KavoTagger* ControllerReach::tagger() const
{
    return _app.tagger();
}
TaskSession& ControllerReach::session() const
{
    return _app.session();
}
VisibleTasks& ControllerReach::visibleTasks() const
{
    return _app.visibleTasks();
}
ViewState& ControllerReach::viewState() const
{
    return _app.viewState();
}
UsageStatistics& ControllerReach::statistics() const
{
    return _app.statistics();
}
SpeedControl& ControllerReach::speed() const
{
    return _app.speed();
}
bool ControllerReach::isTerminateApp() const
{
    return _app.isTerminateApp();
}

// The session's answer is returned unchanged, so a test sees whether the start was accepted.
bool ControllerReach::singleTaskStart(const RVTask::Ptr& task)
{
    return _app.session().singleTaskStart(task);
}
bool ControllerReach::singleTaskStop(const RVTask::Ptr& task)
{
    return _app.session().singleTaskStop(task);
}
void ControllerReach::resetRestartQuestion()
{
    _app.session().resetRestartQuestion();
}
void ControllerReach::startAllTasks()
{
    _app.session().startAllTasks();
}
void ControllerReach::stopAllTasks()
{
    _app.session().stopAllTasks();
}
void ControllerReach::deleteTasks(const std::vector<uint32_t>& uids, bool withFiles)
{
    _app.session().deleteTasks(uids, withFiles);
}
void ControllerReach::setTaskPriority(int step, uint32_t uid)
{
    _app.session().setTaskPriority(step, uid);
}
void ControllerReach::updatePriority()
{
    _app.session().updatePriority();
}
void ControllerReach::moveSelectedTasksTo(bool top)
{
    _app.session().moveSelectedTasksTo(top);
}
// Goes to the visible tasks, unlike the operations above, which go to the session.
bool ControllerReach::reloadTagsTable()
{
    return _app.visibleTasks().reloadTagsTable();
}

void ControllerReach::showAddEditFrame(const Platform::Value& argument)
{
    _intake.showAddEditFrame(argument);
}
void ControllerReach::addFileListHandler(const Platform::Dictionary& params)
{
    _intake.addFileListHandler(params);
}
void ControllerReach::addTaskAction(const std::string& text)
{
    _intake.addTaskAction(text);
}
// The companions have no accessor here, so these two calls are a test's way to them.
void ControllerReach::docMenuEnablePlugin()
{
    _app.companions().docMenuEnablePlugin();
}
void ControllerReach::docMenuDisablePlugin()
{
    _app.companions().docMenuDisablePlugin();
}

} // namespace AppTests
