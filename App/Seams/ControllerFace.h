#pragma once
// What the windows ask of the controller: its managers and services, and the operations their menus, keys, drops
// and tray run. The main window's files reach the controller only through this face, so that they do not compile
// the controller's header. Main thread only.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "Platform/Value.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CredentialSide;
class DesktopSide;
class KavoTagger;
class KavoTasker;
class NewTaskDialogSide;
class Prompt;
class QMimeData;
class SpeedControl;
class TaskSession;
class UsageStatistics;
class ViewState;
class VisibleTasks;

class ControllerFace {
public:
    virtual ~ControllerFace() = default;

    // -- Managers, services and sides --
    // Null until the store is open.
    virtual KavoTasker* tasker() const = 0;
    virtual KavoTagger* tagger() const = 0;
    // The task lifecycle, whose signals the windows follow.
    virtual TaskSession& session() const = 0;
    virtual VisibleTasks& visibleTasks() const = 0;
    // What the windows keep current: the selection, the clicked row, the search text.
    virtual ViewState& viewState() const = 0;
    virtual UsageStatistics& statistics() const = 0;
    virtual SpeedControl& speed() const = 0;
    virtual Prompt& prompt() const = 0;
    virtual DesktopSide& desktop() const = 0;
    virtual NewTaskDialogSide& newTaskDialog() const = 0;
    virtual CredentialSide& credentials() const = 0;
    virtual std::filesystem::path applicationFilesDirectory() const = 0;

    // -- Launch and quit --
    virtual bool isTerminateApp() const = 0;
    virtual void terminate() = 0;
    // Brings the application forward: its main window, or the compact one in its place, shows.
    virtual void showMainWindow() = 0;

    // -- Task control --
    virtual bool singleTaskStart(const RVTask::Ptr& task) = 0;
    virtual bool singleTaskStop(const RVTask::Ptr& task) = 0;
    virtual void resetRestartQuestion() = 0;
    virtual void startAllTasks() = 0;
    virtual void stopAllTasks() = 0;
    virtual void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) = 0;

    // -- Priority --
    virtual void setTaskPriority(int step, uint32_t uid) = 0;
    virtual void updatePriority() = 0;
    virtual void moveSelectedTasksTo(bool top) = 0;
    virtual void priorityChanged() = 0;

    // -- Tags --
    virtual bool reloadTagsTable() = 0;
    virtual void selectedTagsChanged(const std::vector<RVTag::Ptr>& tags) = 0;

    // -- Intake: the new-download dialog, the URL field, drops and the tray's plug-in items --
    virtual void showAddEditFrame(const Platform::Value& argument) = 0;
    virtual void showAddTaskHandler() = 0;
    virtual void addFileListHandler(const Platform::Dictionary& params) = 0;
    virtual void addTaskAction(const std::string& text) = 0;
    virtual bool draggingEntered(const QMimeData& data) = 0;
    virtual bool performDragOperation(const QMimeData& data) = 0;
    virtual void docMenuEnablePlugin() = 0;
    virtual void docMenuDisablePlugin() = 0;
};
