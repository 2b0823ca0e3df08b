#include "UI/Preferences/BrowsersSeams.h"

#include "App/Desktop/KavoAgentHelper.h"
#include "App/Seams/ControllerFace.h"
#include "App/Seams/DesktopSide.h"
#include "App/Statistics/UsageStatistics.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/PreferencesEvents.h"
#include "UI/Preferences/PreferencesSeams.h"

namespace {

// The switches and the window tell the same four things by signals of the same names.
template <class Sender>
void connectAgent(Sender& sender, const std::shared_ptr<ControllerFace>& app, const QObject& context)
{
    QObject::connect(&sender, &Sender::quenloSendAgentState, &context,
                     [app](bool on) { app->statistics().quenloSendAgentState(on ? 1 : 0); });
    QObject::connect(&sender, &Sender::runAgent, &context,
                     [app] { KavoAgentHelper::runAgentWithArgument(app->desktop(), std::nullopt); });
    QObject::connect(&sender, &Sender::postDistributed, &context,
                     [app](const std::string& name) { app->desktop().postDistributed(name); });
    QObject::connect(&sender, &Sender::sendNotificationToPluginHelper, &context,
                     [app](bool enable) { enable ? app->docMenuEnablePlugin() : app->docMenuDisablePlugin(); });
}

} // namespace

void fillBrowsersSeams(PreferencesSeams& seams, const std::shared_ptr<ControllerFace>& app)
{
    seams.isExistAgent = [app] { return KavoAgentHelper::isExistAgent(app->applicationFilesDirectory()); };
}

void connectBrowsers(AgentSwitches& switches, const std::shared_ptr<ControllerFace>& app)
{
    connectAgent(switches, app, switches);
}

void connectBrowsers(PreferencesEvents& window, const std::shared_ptr<ControllerFace>& app, const QObject& context)
{
    connectAgent(window, app, context);
    QObject::connect(&window, &PreferencesEvents::openURL, &context,
                     [app](const std::string& url) { app->desktop().openURL(url); });
}
