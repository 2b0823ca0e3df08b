#include "UI/Preferences/BrowsersSeams.h"

#include "App/AppDelegate.h"
#include "App/Seams/DesktopSide.h"
#include "App/Seams/KavoAgentHelper.h"
#include "App/Statistics/UsageStatistics.h"
#include "UI/Preferences/PreferencesSeams.h"

void fillBrowsersSeams(PreferencesSeams& seams, AppDelegate& app)
{
    seams.isExistAgent = [&app] { return KavoAgentHelper::isExistAgent(app.applicationFilesDirectory()); };
    seams.quenloSendAgentState = [&app](bool on) { app.statistics().quenloSendAgentState(on ? 1 : 0); };
    seams.runAgent = [&app] { KavoAgentHelper::runAgentWithArgument(app.desktop(), std::nullopt); };
    seams.postDistributed = [&app](const std::string& name) { app.desktop().postDistributed(name); };
    seams.sendNotificationToPluginHelper = [&app](bool enable) { app.sendNotificationToPluginHelper(enable); };
    seams.openURL = [&app](const std::string& url) { app.desktop().openURL(url); };
}
