#pragma once
// What the tests reach of the controller and its intake from outside, as a person's windows would: its managers,
// its lists and services, and the operations the windows run. Each call goes straight to the part that does it.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <cstdint>
#include <string>
#include <vector>

class AppDelegate;
class KavoTagger;
class KavoTasker;
class SpeedControl;
class TaskSession;
class UrlIntake;
class UsageStatistics;
class ViewState;
class VisibleTasks;

namespace AppTests {

class ControllerReach {
public:
    // Both must outlive the reach.
    ControllerReach(AppDelegate& app, UrlIntake& intake) : _app(app), _intake(intake) {}

    // Null until the store is open.
    KavoTasker* tasker() const;
    KavoTagger* tagger() const;
    TaskSession& session() const;
    VisibleTasks& visibleTasks() const;
    ViewState& viewState() const;
    UsageStatistics& statistics() const;
    SpeedControl& speed() const;
    bool isTerminateApp() const;

    bool singleTaskStart(const RVTask::Ptr& task);
    bool singleTaskStop(const RVTask::Ptr& task);
    void resetRestartQuestion();
    void startAllTasks();
    void stopAllTasks();
    void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles);
    void setTaskPriority(int step, uint32_t uid);
    void updatePriority();
    void moveSelectedTasksTo(bool top);
    bool reloadTagsTable();

    void showAddEditFrame(const Platform::Value& argument);
    void addFileListHandler(const Platform::Dictionary& params);
    void addTaskAction(const std::string& text);
    void docMenuEnablePlugin();
    void docMenuDisablePlugin();

private:
    AppDelegate& _app;
    UrlIntake& _intake;
};

} // namespace AppTests
