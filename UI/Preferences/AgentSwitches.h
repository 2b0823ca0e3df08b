#pragma once
// The General pane's browser switches: the integration agent and the browser plug-in it carries out, shown only
// while the agent is installed. Main thread only.

#include <QtWidgets/QWidget>

class QCheckBox;
struct PreferencesSeams;

class AgentSwitches : public QWidget {
public:
    explicit AgentSwitches(const PreferencesSeams& seams, QWidget* parent = nullptr);

    // Whether the agent is installed, so that the switches show.
    bool isShown() const;
    // Reads "EnabledPlugin" and "EnabledAgent" (on when missing), and shows the switches while the agent is
    // installed.
    void setupSettings();
    // Writes "EnabledAgent".
    void storeSettings();
    // The agent reported the plug-in on (1) or off (0).
    void setBtnPluginState(int state);

    QCheckBox* btnUsePlugin() const { return _btnUsePlugin; }
    QCheckBox* btnUseAgent() const { return _btnUseAgent; }

private:
    void btnUseAgentAction();
    void btnUsePluginAction();

    const PreferencesSeams& _seams;
    QCheckBox* _btnUsePlugin;
    QCheckBox* _btnUseAgent;
};
