#pragma once
// The agent switches' and the Browsers pane's outside world taken from the controller: the agent, the plug-in
// switch it carries out, the usage statistics and the desktop. The controller must outlive the seams.

class ControllerFace;
struct PreferencesSeams;

void fillBrowsersSeams(PreferencesSeams& seams, ControllerFace& controller);
