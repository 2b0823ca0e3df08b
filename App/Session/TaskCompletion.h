#pragma once
// A finished job: its file leaves the package for the target folder (a folder download gets its folder) on the
// finished files' thread; when it is there, the task is finished and what follows a finished download runs: the
// notice, tags, statistics, the action after all downloads. Until then the task is finishing (its state
// "finalization"), so that a store saved meanwhile never holds a finished task whose file is still in its package: a
// finishing task found at launch is resumed, and its job, with nothing left to fetch, finishes again at once. Part of
// the session, which owns it; its state changes go through the session's door. Main thread only.

#include "App/Seams/EngineOps.h"
#include "App/Session/FinishedFiles.h"
#include "Model/Records/RVUrl.h"

#include <QtCore/QObject>

#include <memory>

class CompletionActions;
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

    // The finished job's file leaves its package for the target folder; once it has, the task is finished.
    void jobCompletedHandler(const EventsHandling::EngineEvent& event);
    // Waits until the files of the finished jobs are placed and their tasks finished: for the tests.
    void finishPlacingFiles();
    // Finishes the tasks whose files are in place already (FinishedFiles::handOverMade): at quit.
    void finishPlacedFiles();

signals:
    void taskChanged(uint32_t uid);
    // The task's download finished and its file is in place.
    void taskCompleted(uint32_t uid);
    // A finished download's follow-up (notice, tags, saving) is done.
    void downloadFollowUpDone();

private:
    void filesPlaced(const std::vector<FinishedFiles::Placed>& placed);
    void taskFinished(const RVUrl::Ptr& task, const FinishedFiles::Placed& placed);
    // The file's place is held by a folder or a link: it goes under a free name.
    void placeUnderOtherName(const RVUrl::Ptr& task);
    // The file could not leave its package: the task failed.
    void placeFailed(const RVUrl::Ptr& task, const FinishedFiles::Placed& placed);
    // A finished task whose file never reached its package failed.
    void validateUrlTask(const RVUrl::Ptr& task, bool fileMissing);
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
    std::unique_ptr<FinishedFiles> _files;
};
