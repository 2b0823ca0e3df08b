#pragma once
// The companion programs: the browser agent's launch arguments and its notifications on the bus, the plug-in
// switches, the agent's start, and the schedule helper's wake-up. What only the application can do (show its
// main window, quit, open the new-download dialog) it asks for by signal. Main thread only.

#include <QtCore/QObject>

#include <filesystem>
#include <string>
#include <vector>

class DesktopSide;
class PreferencesSide;
class Scheduler;
class TaskSession;
class UsageStatistics;

class Companions : public QObject {
    Q_OBJECT
public:
    // `applicationFiles` is where the agent is installed.
    Companions(DesktopSide& desktop, PreferencesSide& preferences, UsageStatistics& statistics, TaskSession& session,
               Scheduler& scheduler, std::filesystem::path applicationFiles);

    // The launch words of the agent; other arguments are not its.
    void startWithArguments(const std::vector<std::string>& arguments);
    // A launch argument that names an agent request acts on it; true when it was one.
    bool startWithAgentArgument(const std::string& argument);
    // Starts the browser agent when it is installed and enabled.
    void runAgentIfNeed();
    // Observes / stops observing the companion programs' notifications (our own user's only).
    void addCompanionObservers();
    void removeCompanionObservers();
    // One companion notification by name; unknown names are ignored.
    void distributedNotification(const std::string& name);
    void installedKavoAgentNotification();
    void enabledPluginNotification();
    void disabledPluginNotification();
    void addTaskAgentNotification();
    void startAllTasksNotification();
    void stopAllTasksNotification();
    void quitKavoAgentNotification();
    void activateAgentNotification();
    // "PluginSettingsChangedNotification".
    void quenloSendPluginSettingsChanged();
    void docMenuEnablePlugin();
    void docMenuDisablePlugin();
    // The plug-in switch reaches the agent: posted while it runs, else the agent starts with it as argument.
    void sendNotificationToPluginHelper(bool enable);
    void postExitKavoAgentNotification();

signals:
    // The agent asked for the new-download dialog.
    void newDownloadAsked();
    // The agent asked to bring the application forward.
    void mainWindowAsked();
    // The agent asked the application to quit by its normal path (the store is saved).
    void quitAsked();

private:
    DesktopSide& _desktop;
    PreferencesSide& _preferences;
    UsageStatistics& _statistics;
    TaskSession& _session;
    Scheduler& _scheduler;
    const std::filesystem::path _applicationFiles;
};
