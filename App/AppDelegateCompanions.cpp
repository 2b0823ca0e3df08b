// The companion programs: the browser agent's launch arguments and its notifications on the bus, the
// plug-in switches, the agent's start, and the schedule helper's wake-up.
#include "App/AppDelegate.h"

#include "App/Desktop/KavoAgentHelper.h"
#include "App/Log/KavoLogger.h"
#include "App/Seams/IntakeTasks.h"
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

using Handler = void (AppDelegate::*)();

// Built on the first call and kept for the life of the process. A new bus notification needs one
// entry here and a member function without parameters: the name is the whole message, as no
// payload reaches the handler.
const std::map<std::string, Handler, std::less<>>& handlers()
{
    static const std::map<std::string, Handler, std::less<>> table{
        {"InstalledKavoAgentNotification", &AppDelegate::installedKavoAgentNotification},
        {"EnabledKavoPluginNotification", &AppDelegate::enabledPluginNotification},
        {"DisabledKavoPluginNotification", &AppDelegate::disabledPluginNotification},
        {"AddTaskAgentNotification", &AppDelegate::addTaskAgentNotification},
        {"StartAllTasksAgentNotification", &AppDelegate::startAllTasksNotification},
        {"StopAllTasksAgentNotification", &AppDelegate::stopAllTasksNotification},
        {"QuitKavoAgentNotification", &AppDelegate::quitKavoAgentNotification},
        {"ActivateKavoAgentNotification", &AppDelegate::activateAgentNotification},
        {"PluginSettingsChangedNotification", &AppDelegate::quenloSendPluginSettingsChanged},
    };
    return table;
}

// The schedule helper's wake-up; only our own user's helper is heard, so it counts as the helper.
constexpr std::string_view processScheduledTasksName = "OnProcessScheduledTasks";

} // namespace

// Returns whether the argument was understood. Only adding a task and starting all tasks work as
// start arguments: StopAllTasksAgentNotification, for one, has a bus handler but gives false here.
bool AppDelegate::startWithAgentArgument(const std::string& argument)
{
    if (argument == "AddTaskAgentNotification")
        Q_EMIT _intakeTasks->newDownloadAsked();
    else if (argument == "StartAllTasksAgentNotification")
        _session->startAllTasks();
    else
        return false;
    return true;
}

// The results are dropped, so an unknown argument is skipped and those after it still run, in the
// order given.
void AppDelegate::startWithArguments(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        startWithAgentArgument(argument);
}

// Both must hold: the stored switch is on and the agent is found for the support folder. It is
// started without an argument here, unlike in sendNotificationToPluginHelper.
void AppDelegate::runAgentIfNeed()
{
    if (companionDefaults().boolForKey("EnabledAgent") && KavoAgentHelper::isExistAgent(applicationFilesDirectory()))
        KavoAgentHelper::runAgentWithArgument(desktop(), std::nullopt);
}

void AppDelegate::addCompanionObservers()
{
    desktop().observeDistributed([this](const std::string& name) { distributedNotification(name); });
}

void AppDelegate::removeCompanionObservers()
{
    desktop().stopObservingDistributed();
}

// The wake-up is matched first and returns, so it never reaches the table. A name found in neither
// place is ignored without a log line.
void AppDelegate::distributedNotification(const std::string& name)
{
    if (name == processScheduledTasksName) {
        runScheduledTasksHandler(true);
        return;
    }
    const auto found = handlers().find(name);
    if (found != handlers().end())
        (this->*found->second)();
}

void AppDelegate::installedKavoAgentNotification()
{
    companionDefaults().setObject(true, "KavoAgentInstalled");
    companionDefaults().synchronize();
}

// Follows a switch reported over the bus: the statistics, the stored setting and the preferences
// button (1 here, 0 in disabledPluginNotification) are brought in line. Nothing is posted back, so
// the two sides do not echo each other.
void AppDelegate::enabledPluginNotification()
{
    statistics().quenloSendPluginState(true);
    companionDefaults().setObject(true, "EnabledPlugin");
    companionDefaults().synchronize();
    preferences().setBtnPluginState(1);
}

void AppDelegate::disabledPluginNotification()
{
    statistics().quenloSendPluginState(false);
    companionDefaults().setObject(false, "EnabledPlugin");
    companionDefaults().synchronize();
    preferences().setBtnPluginState(0);
}

void AppDelegate::addTaskAgentNotification()
{
    Q_EMIT _intakeTasks->newDownloadAsked();
}

void AppDelegate::startAllTasksNotification()
{
    _session->startAllTasks();
}

void AppDelegate::stopAllTasksNotification()
{
    _session->stopAllTasks();
}

// terminate asks for a quit that can be cancelled, so the application may go on running after
// this.
void AppDelegate::quitKavoAgentNotification()
{
    KavoLogger::info("quit requested by the browser agent");
    terminate();
}

void AppDelegate::activateAgentNotification()
{
    showMainWindow();
}

void AppDelegate::docMenuEnablePlugin()
{
    sendNotificationToPluginHelper(true);
}

void AppDelegate::docMenuDisablePlugin()
{
    sendNotificationToPluginHelper(false);
}

// The outgoing names differ by one letter from the incoming EnabledKavoPluginNotification and
// DisabledKavoPluginNotification. The table has no entry for them, so a post heard back here does
// nothing, and the stored setting is left to the handlers of the incoming names.
void AppDelegate::sendNotificationToPluginHelper(bool enable)
{
    // A running agent hears it on the bus; one that is not running gets it as its start argument.
    const std::string name = enable ? "EnableKavoPluginNotification" : "DisableKavoPluginNotification";
    if (KavoAgentHelper::isAgentLaunched())
        desktop().postDistributed(name);
    else
        KavoAgentHelper::runAgentWithArgument(desktop(), name);
}

// Posted on the bus only: no agent is started to receive it.
void AppDelegate::postExitKavoAgentNotification()
{
    desktop().postDistributed("ExitKavoAgentNotification");
}
