/*
 * Joins the preferences to a CompanionFace: one function lets the seams ask it whether the agent
 * exists, and the connectBrowsers overloads pass signals on to it. Both overloads go through the
 * connectAgent template, and the window's adds page addresses. The lambdas copy the shared pointer
 * instead of referring to the caller's, which may be gone by the time a signal comes.
 */
#include "UI/Preferences/BrowsersSeams.h"

#include "App/Seams/CompanionFace.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/PreferencesEvents.h"
#include "UI/Preferences/PreferencesSeams.h"

namespace {

// The switches and the window tell the same four things by signals of the same names.
template <class Sender>
void connectAgent(Sender& sender, const std::shared_ptr<CompanionFace>& companion, const QObject& context)
{
    QObject::connect(&sender, &Sender::quenloSendAgentState, &context,
                     [companion](bool on) { companion->sendAgentState(on); });
    QObject::connect(&sender, &Sender::runAgent, &context, [companion] { companion->runAgent(); });
    QObject::connect(&sender, &Sender::postDistributed, &context,
                     [companion](const std::string& name) { companion->postDistributed(name); });
    QObject::connect(&sender, &Sender::sendNotificationToPluginHelper, &context, [companion](bool enable) {
        enable ? companion->docMenuEnablePlugin() : companion->docMenuDisablePlugin();
    });
}

} // namespace

void fillBrowsersSeams(PreferencesSeams& seams, const std::shared_ptr<CompanionFace>& companion)
{
    seams.isExistAgent = [companion] { return companion->isExistAgent(); };
}

void connectBrowsers(AgentSwitches& switches, const std::shared_ptr<CompanionFace>& companion)
{
    // The switches serve as their own context, so these connections end with them.
    connectAgent(switches, companion, switches);
}

void connectBrowsers(PreferencesEvents& window, const std::shared_ptr<CompanionFace>& companion, const QObject& context)
{
    connectAgent(window, companion, context);
    QObject::connect(&window, &PreferencesEvents::openURL, &context,
                     [companion](const std::string& url) { companion->openURL(url); });
}
