#pragma once
// The General pane's browser switches: the integration agent and the browser plug-in it carries out, shown only
// while the agent is installed.

#include <QtWidgets/QWidget>

struct PreferencesSeams;

class AgentSwitches : public QWidget {
public:
    explicit AgentSwitches(const PreferencesSeams& seams, QWidget* parent = nullptr);

    // Whether the agent is installed, so that the switches show.
    bool isShown() const { return false; }
    // Reads "EnabledPlugin" and "EnabledAgent" (on when missing).
    void setupSettings();
    // Writes "EnabledAgent".
    void storeSettings();
    // The agent reported the plug-in on (1) or off (0).
    void setBtnPluginState(int state);

private:
    const PreferencesSeams& _seams;
};
