#pragma once
// The new/edit dialog's way back: opens the dialog on a task and applies what it answers to the task and its engine
// job. Part of the session, which owns it; a task's state changes through the session's door. Main thread only,
// except where an operation says "from any thread".

#include "App/Events/Later.h"
#include "Model/Records/RVUrl.h"
#include "Platform/Value.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <optional>

class CredentialSide;
class DeferredJobs;
class KavoTagger;
class KavoTasker;
class ModalWindowSide;
class NewTaskDialogSide;
class Scheduler;
class TaskSession;
class TaskTags;
class UsageStatistics;
class VisibleTasks;

class TaskEdit : public QObject {
    Q_OBJECT
public:
    TaskEdit(TaskSession& session, KavoTasker& tasker, KavoTagger& tagger, DeferredJobs& engine, Scheduler& scheduler,
             UsageStatistics& statistics, TaskTags& tags, VisibleTasks& visibleTasks, ModalWindowSide& modalWindows,
             NewTaskDialogSide& newTaskDialog, CredentialSide& credentials);

    // From any thread: the dialog opens on the task in a later pass of the main loop, unless it is open already.
    void editTask(uint32_t uid);
    void editTaskHandler(uint32_t uid);
    // From any thread: the edited parameters, none when the dialog was cancelled, in a later pass.
    void editTaskComplited(std::optional<Platform::Dictionary> params);
    void editTaskComplitedHandler(const std::optional<Platform::Dictionary>& params);
    // Applies the dialog's parameters to a URL task and its engine job. An edit that makes the job's address,
    // credentials or cookie stale rebuilds the job now, or marks the task so that its next start does.
    void editTaskURLComplitedWithDictionary(const Platform::Dictionary& params);

signals:
    // The edit dialog's changes were applied to the task: its row is redrawn in full.
    void editFinished(uint32_t uid);
    // The edit dialog's answer, applied or cancelled, was taken up: the dialog is free again.
    void editDialogClosed();

private:
    // The job made anew from the task, keeping what is downloaded; started unless the task is suspended.
    void reloadJob(const RVUrl::Ptr& task);

    TaskSession& _session;
    KavoTasker& _tasker;
    KavoTagger& _tagger;
    DeferredJobs& _engine;
    Scheduler& _scheduler;
    UsageStatistics& _statistics;
    TaskTags& _tags;
    VisibleTasks& _visibleTasks;
    ModalWindowSide& _modalWindows;
    NewTaskDialogSide& _newTaskDialog;
    CredentialSide& _credentials;
    Later _later;
};
