#pragma once
// What the intake and its parts make tasks with: the session, the store's managers, the folders, the list and the
// statistics, and the outside world. All outlive the intake. The managers' store is opened before the intake is
// made; managedObjectContext() is null only when it could not be opened.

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
