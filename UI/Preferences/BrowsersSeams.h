#pragma once
// The agent switches' and the Browsers pane's outside world on the controller: whether the agent is installed is
// asked of it; what they tell reaches the agent, the plug-in switch it carries out, the usage statistics and the
// desktop. The seams and the connections keep the face; the controller behind it must outlive them.

#include <memory>

class AgentSwitches;
class ControllerFace;
class PreferencesEvents;
class QObject;
struct PreferencesSeams;

void fillBrowsersSeams(PreferencesSeams& seams, const std::shared_ptr<ControllerFace>& controller);
// The switches alone, as the General pane shows them.
void connectBrowsers(AgentSwitches& switches, const std::shared_ptr<ControllerFace>& controller);
// The whole window: the switches and the Browsers pane's pages, until `context` ends.
void connectBrowsers(PreferencesEvents& window, const std::shared_ptr<ControllerFace>& controller,
                     const QObject& context);
