#pragma once
// The General pane: active downloads, the user agent, the new-download dialog, the list after adding, opening at login,
// and the browser and statistics switches.

#include "UI/Preferences/PreferencesPane.h"

class AgentSwitches;
struct PreferencesSeams;

class GeneralPane : public PreferencesPane {
public:
    explicit GeneralPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 275; }
    bool isStartAtLoginChecked() const { return false; }
    // The agent and plug-in boxes laid out in this pane.
    AgentSwitches* agentSwitches() const { return _agentSwitches; }

private:
    const PreferencesSeams& _seams;
    AgentSwitches* _agentSwitches = nullptr;
};
