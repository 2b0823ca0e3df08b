/*
 * Turns requests from the companion programs into calls on the session, scheduler, statistics and
 * preferences, or into signals for the application. Requests arrive as launch arguments or as
 * notifications on the bus, and the latter are looked up by name in one table of member functions.
 * In the other direction, the plug-in switches and the exit request are sent to the agent. The
 * plug-in and agent flags are kept in the user defaults.
 */
#include "App/Companions/Companions.h"

#include "App/Desktop/KavoAgentHelper.h"
#include "App/Log/KavoLogger.h"
#include "App/Schedule/Scheduler.h"
#include "App/Seams/DesktopSide.h"
#include "App/Seams/PreferencesSide.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/UsageStatistics.h"
#include "Platform/UserDefaults.h"

#include <map>
#include <string_view>

namespace {

Platform::UserDefaults& companionDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

using Handler = void (Companions::*)();

// Built once, on the first call. A notification is heard only if its name is listed here, apart
// from the schedule helper's wake-up, which distributedNotification checks itself.
const std::map<std::string, Handler, std::less<>>& handlers()
{
    static const std::map<std::string, Handler, std::less<>> table{
        {"InstalledKavoAgentNotification", &Companions::installedKavoAgentNotification},
        {"EnabledKavoPluginNotification", &Companions::enabledPluginNotification},
        {"DisabledKavoPluginNotification", &Companions::disabledPluginNotification},
        {"AddTaskAgentNotification", &Companions::addTaskAgentNotification},
        {"StartAllTasksAgentNotification", &Companions::startAllTasksNotification},
        {"StopAllTasksAgentNotification", &Companions::stopAllTasksNotification},
        {"QuitKavoAgentNotification", &Companions::quitKavoAgentNotification},
        {"ActivateKavoAgentNotification", &Companions::activateAgentNotification},
        {"PluginSettingsChangedNotification", &Companions::quenloSendPluginSettingsChanged},
    };
    return table;
}

// The schedule helper's wake-up; only our own user's helper is heard, so it counts as the helper.
constexpr std::string_view processScheduledTasksName = "OnProcessScheduledTasks";

} // namespace

// The five collaborators are held by reference and must outlive this object; the path is its own
// copy.
Companions::Companions(DesktopSide& desktop, PreferencesSide& preferences, UsageStatistics& statistics,
                       TaskSession& session, Scheduler& scheduler, std::filesystem::path applicationFiles)
    : _desktop(desktop),
      _preferences(preferences),
      _statistics(statistics),
      _session(session),
      _scheduler(scheduler),
      _applicationFiles(std::move(applicationFiles))
{
}

// Matches just two of the names in the handler table. "StopAllTasksAgentNotification" as a launch
// argument, for example, returns false and does nothing.
bool Companions::startWithAgentArgument(const std::string& argument)
{
    if (argument == "AddTaskAgentNotification")
        Q_EMIT newDownloadAsked();
    else if (argument == "StartAllTasksAgentNotification")
        _session.startAllTasks();
    else
        return false;
    return true;
}

void Companions::startWithArguments(const std::vector<std::string>& arguments)
{
    // The result is ignored and the loop goes on, so two matching arguments are both acted on.
    for (const std::string& argument : arguments)
        startWithAgentArgument(argument);
}

void Companions::runAgentIfNeed()
{
    // The setting is tested first, so the agent's files are not looked for while it is off. The
    // agent starts with no request.
    if (companionDefaults().boolForKey("EnabledAgent") && KavoAgentHelper::isExistAgent(_applicationFiles))
        KavoAgentHelper::runAgentWithArgument(_desktop, std::nullopt);
}

void Companions::addCompanionObservers()
{
    // The callback captures this, so removeCompanionObservers has to be called before this object
    // goes away.
    _desktop.observeDistributed([this](const std::string& name) { distributedNotification(name); });
}

void Companions::removeCompanionObservers()
{
    _desktop.stopObservingDistributed();
}

void Companions::distributedNotification(const std::string& name)
{
    // Handled ahead of the table because it goes to the scheduler with an argument, while the
    // table's handlers take none.
    if (name == processScheduledTasksName) {
        _scheduler.runScheduledTasksHandler(true);
        return;
    }
    const auto found = handlers().find(name);
    if (found != handlers().end())
        (this->*found->second)();
}

void Companions::installedKavoAgentNotification()
{
    companionDefaults().setObject(true, "KavoAgentInstalled");
    companionDefaults().synchronize();
}

void Companions::enabledPluginNotification()
{
    _statistics.quenloSendPluginState(true);
    companionDefaults().setObject(true, "EnabledPlugin");
    companionDefaults().synchronize();
    // The button state follows the stored flag: 1 for true here, 0 for false in
    // disabledPluginNotification.
    _preferences.setBtnPluginState(1);
}

void Companions::disabledPluginNotification()
{
    _statistics.quenloSendPluginState(false);
    companionDefaults().setObject(false, "EnabledPlugin");
    companionDefaults().synchronize();
    _preferences.setBtnPluginState(0);
}

void Companions::addTaskAgentNotification()
{
    Q_EMIT newDownloadAsked();
}

void Companions::startAllTasksNotification()
{
    _session.startAllTasks();
}

void Companions::stopAllTasksNotification()
{
    _session.stopAllTasks();
}

void Companions::quitKavoAgentNotification()
{
    KavoLogger::info("quit requested by the browser agent");
    // Nothing is shut down here; the signal leaves the quitting to its receiver.
    Q_EMIT quitAsked();
}

void Companions::activateAgentNotification()
{
    Q_EMIT mainWindowAsked();
}

void Companions::quenloSendPluginSettingsChanged()
{
    _statistics.quenloSendPluginSettingsChanged();
}

// Only sends the request. The stored "EnabledPlugin" flag and the preferences button change when
// "EnabledKavoPluginNotification" comes back through distributedNotification.
void Companions::docMenuEnablePlugin()
{
    sendNotificationToPluginHelper(true);
}

void Companions::docMenuDisablePlugin()
{
    sendNotificationToPluginHelper(false);
}

void Companions::sendNotificationToPluginHelper(bool enable)
{
    // A running agent hears it on the bus; one that is not running gets it as its start argument.
    const std::string name = enable ? "EnableKavoPluginNotification" : "DisableKavoPluginNotification";
    // Exactly one of the two ways is used, so the agent is not started a second time when it is
    // found running.
    if (KavoAgentHelper::isAgentLaunched())
        _desktop.postDistributed(name);
    else
        KavoAgentHelper::runAgentWithArgument(_desktop, name);
}

// Posted without checking that the agent runs, and it does not start one. The incoming
// "QuitKavoAgentNotification" is the opposite request: there the agent asks this application to
// quit.
void Companions::postExitKavoAgentNotification()
{
    _desktop.postDistributed("ExitKavoAgentNotification");
}
