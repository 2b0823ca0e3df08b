#pragma once
// The agent switches' and the Browsers pane's outside world taken from the controller: the agent, the plug-in
// switch it carries out, the usage statistics and the desktop. The seams keep the face; the controller behind it
// must outlive them.

#include <memory>

class ControllerFace;
struct PreferencesSeams;

void fillBrowsersSeams(PreferencesSeams& seams, const std::shared_ptr<ControllerFace>& controller);
