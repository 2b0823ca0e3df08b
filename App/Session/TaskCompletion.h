#pragma once
// A finished job: the task is finished, its file leaves the package for the target folder (a folder download gets
// its folder), and what follows a finished download runs: the notice, tags, statistics, the action after all
// downloads. Part of the session, which owns it; its state changes go through the session's door. Main thread
// only.

#include "App/Seams/EngineOps.h"
#include "Model/Records/RVUrl.h"

#include <QtCore/QObject>

#include <memory>

class CompletionActions;
class PackageRemoval;
class KavoTasker;
class TargetFolders;
class TaskSession;
class TaskTags;
class UsageStatistics;
class VisibleTasks;

namespace Platform {
class Debouncer;
}

class TaskCompletion : public QObject {
    Q_OBJECT
public:
    TaskCompletion(TaskSession& session, KavoTasker& tasker, TargetFolders& targetFolders, VisibleTasks& visibleTasks,
                   CompletionActions& completion, UsageStatistics& statistics, TaskTags& tags);
    ~TaskCompletion() override;

    // The finished job's file leaves its package for the target folder; the task is finished.
    void jobCompletedHandler(const EventsHandling::EngineEvent& event);

signals:
    void taskChanged(uint32_t uid);
    // The task's download finished and its file is in place.
    void taskCompleted(uint32_t uid);
    // A finished download's follow-up (notice, tags, saving) is done.
    void downloadFollowUpDone();

private:
    // A finished task whose file never reached its package failed.
    void validateUrlTask(const RVUrl::Ptr& task);
    // Moves the finished file out of its package; false, with the task failed, when it could not.
    bool placeFinishedFile(const RVUrl::Ptr& task);
    // A folder file's place is the listing's folder: only a regular file there is replaced.
    bool placeFolderFile(const RVUrl::Ptr& task);
    // The usage event of a finished download; the task's intake entry goes in any case.
    void sendDownloadStatistics(const RVUrl::Ptr& task);

    TaskSession& _session;
    KavoTasker& _tasker;
    TargetFolders& _targetFolders;
    VisibleTasks& _visibleTasks;
    CompletionActions& _completion;
    UsageStatistics& _statistics;
    TaskTags& _tags;
    std::unique_ptr<Platform::Debouncer> _completeFilterDebouncer;
    std::unique_ptr<PackageRemoval> _packages;
};
