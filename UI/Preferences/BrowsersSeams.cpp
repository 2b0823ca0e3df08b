#include "UI/Preferences/BrowsersSeams.h"

#include "App/Desktop/KavoAgentHelper.h"
#include "App/Seams/ControllerFace.h"
#include "App/Seams/DesktopSide.h"
#include "App/Statistics/UsageStatistics.h"
#include "UI/Preferences/PreferencesSeams.h"

void fillBrowsersSeams(PreferencesSeams& seams, const std::shared_ptr<ControllerFace>& app)
{
    seams.isExistAgent = [app] { return KavoAgentHelper::isExistAgent(app->applicationFilesDirectory()); };
    seams.quenloSendAgentState = [app](bool on) { app->statistics().quenloSendAgentState(on ? 1 : 0); };
    seams.runAgent = [app] { KavoAgentHelper::runAgentWithArgument(app->desktop(), std::nullopt); };
    seams.postDistributed = [app](const std::string& name) { app->desktop().postDistributed(name); };
    seams.sendNotificationToPluginHelper = [app](bool enable) {
        enable ? app->docMenuEnablePlugin() : app->docMenuDisablePlugin();
    };
    seams.openURL = [app](const std::string& url) { app->desktop().openURL(url); };
}
