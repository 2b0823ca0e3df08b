#pragma once
// The agent switches' and the Browsers pane's outside world on the companions' face: whether the agent is
// installed is asked of it; what they tell reaches the agent, the plug-in switch it carries out, the usage
// statistics and the desktop. The seams and the connections keep the face; what is behind it must outlive them.

#include <memory>

class AgentSwitches;
class CompanionFace;
class PreferencesEvents;
class QObject;
struct PreferencesSeams;

void fillBrowsersSeams(PreferencesSeams& seams, const std::shared_ptr<CompanionFace>& companion);
// The switches alone, as the General pane shows them.
void connectBrowsers(AgentSwitches& switches, const std::shared_ptr<CompanionFace>& companion);
// The whole window: the switches and the Browsers pane's pages, until `context` ends.
void connectBrowsers(PreferencesEvents& window, const std::shared_ptr<CompanionFace>& companion,
                     const QObject& context);
