#pragma once
// The General pane's browser switches: the integration agent and the browser plug-in it carries out, shown only
// while the agent is installed. Main thread only.

#include <QtWidgets/QWidget>

#include <string>

class QCheckBox;
struct PreferencesSeams;

class AgentSwitches : public QWidget {
    Q_OBJECT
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

signals:
    // The agent switch, for the usage statistics.
    void quenloSendAgentState(bool on);
    // The agent switched on: it starts without an argument.
    void runAgent();
    // The agent switched off is told so on the bus ("ExitKavoAgentNotification").
    void postDistributed(const std::string& name);
    // The plug-in switch, for the agent to carry out; only while the agent is installed.
    void sendNotificationToPluginHelper(bool enable);

private:
    void btnUseAgentAction();
    void btnUsePluginAction();

    const PreferencesSeams& _seams;
    QCheckBox* _btnUsePlugin;
    QCheckBox* _btnUseAgent;
};
