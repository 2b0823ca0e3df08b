#pragma once
// What the intake and its parts make tasks with: the session, the store's managers, the folders, the list and the
// statistics, and the outside world. All outlive the intake. The managers have no store until launch has opened it
// (managedObjectContext() is null until then).

class KavoTagger;
class KavoTasker;
class Scheduler;
class TargetFolders;
class TaskSession;
class TaskTagging;
class UsageStatistics;
class VisibleTasks;
struct AppEnvironment;

struct IntakeParts {
    // The outside world the application was given (its stand-ins filled in).
    const AppEnvironment& environment;
    TaskSession& session;
    KavoTasker& tasker;
    KavoTagger& tagger;
    TaskTagging& tagging;
    Scheduler& scheduler;
    TargetFolders& targetFolders;
    VisibleTasks& visibleTasks;
    UsageStatistics& statistics;
};
