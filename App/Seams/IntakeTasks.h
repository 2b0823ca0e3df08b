#pragma once
// What the intake asks of the tasks' side, and what that side tells it. The intake turns arriving links into
// tasks through these operations only; the tasks' side never calls the intake: it tells of what the intake
// waits for (the end of launch, a finished edit or download, a quit) by the signals below.

#include "Model/Records/RVTask.h"
#include "Model/Records/RVUrl.h"

#include <QtCore/QObject>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class KavoTagger;
class KavoTasker;
class TargetFolders;
class UsageStatistics;
class VisibleTasks;
struct AppEnvironment;

class IntakeTasks : public QObject {
    Q_OBJECT
public:
    ~IntakeTasks() override;

    // The outside world the tasks' side was given (its stand-ins filled in).
    virtual const AppEnvironment& environment() const = 0;
    // The store's managers: none until launch has opened the store.
    virtual KavoTasker* tasker() const = 0;
    virtual KavoTagger* tagger() const = 0;
    virtual bool isFinishedLoad() const = 0;
    virtual bool isTerminateApp() const = 0;
    virtual TargetFolders& targetFolders() const = 0;
    virtual UsageStatistics& statistics() const = 0;
    virtual VisibleTasks& visibleTasks() const = 0;

    // A new task's first state; nothing follows at once.
    virtual void setNewTaskState(RVTask& task, int state) = 0;
    // A new task whose package could not be made fails now, its log saying where and why.
    virtual void failWithoutPackage(const RVTask::Ptr& task, const std::filesystem::path& package,
                                    const std::string& why) = 0;
    // Each named tag (made when missing), or the default tag when there is no name. Not saved.
    virtual void setTagsForTask(const RVTask::Ptr& task, const std::vector<std::string>& names) = 0;
    // The engine's job of a new task; a refusal is logged and the task stays.
    virtual void addNewTaskToEngine(const RVUrl::Ptr& task) = 0;
    // The engine's job of a task made outside the intake (a package, an import), with what it downloaded so far.
    virtual void addJobForTask(const RVUrl::Ptr& task) = 0;
    virtual void SaveTasks() = 0;
    // Starts the tasks in order, a slice per pass of the main loop.
    virtual void startTasks(const std::vector<uint32_t>& uids) = 0;
    virtual void deleteTasks(const std::vector<uint32_t>& uids, bool withFiles) = 0;
    // The schedule helper's wake-up: the present hour's state.
    virtual void runScheduledTasksHandler(bool byHelper) = 0;

signals:
    // Launch has ended: what arrived before it may go on.
    void launchFinished();
    // The dialog was taken by an edit or a finished download's follow-up and is free again.
    void editFinished();
    void downloadFinished();
    // A companion asked for the new-download dialog.
    void newDownloadAsked();
    // The application quits: nothing more is added.
    void quitting();
};
