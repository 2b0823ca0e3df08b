#pragma once
// The General pane: active downloads, the user agent, the new-download dialog, the list after adding, opening at login,
// and the browser and statistics switches.

#include "UI/Preferences/PreferencesPane.h"

#include <cstdint>

class AgentSwitches;
class QCheckBox;
class QComboBox;
class QLabel;
struct PreferencesSeams;

class GeneralPane : public PreferencesPane {
    Q_OBJECT
public:
    explicit GeneralPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    // Taller while the agent's switches show.
    int paneHeight() const override;
    bool isStartAtLoginChecked() const;
    // The agent and plug-in boxes laid out in this pane.
    AgentSwitches* agentSwitches() const { return _agentSwitches; }

    QComboBox* maxActiveTasksPP() const { return _maxActiveTasksPP; }
    QComboBox* maxActiveUploads() const { return _maxActiveUploads; }
    QComboBox* userAgent() const { return _userAgent; }
    QComboBox* btnOnAllTasksCompleteAction() const { return _btnOnAllTasksCompleteAction; }
    QCheckBox* chkStartAtLogin() const { return _chkStartAtLogin; }
    QCheckBox* chkShowNewTask() const { return _chkShowNewTask; }
    QCheckBox* chkSwitchToAllTasks() const { return _chkSwitchToAllTasks; }
    QCheckBox* btnSendStatistic() const { return _btnSendStatistic; }

signals:
    // The schedule helper's login item on or off, as the box and the scheduler's switch together want it.
    void enableHelper(bool on);

private:
    void setStartAtLogin();

    const PreferencesSeams& _seams;
    QComboBox* _maxActiveTasksPP = nullptr;
    QComboBox* _maxActiveUploads = nullptr;
    QComboBox* _userAgent = nullptr;
    QCheckBox* _chkShowNewTask = nullptr;
    QCheckBox* _chkSwitchToAllTasks = nullptr;
    QCheckBox* _chkStartAtLogin = nullptr;
    QLabel* _lblOnAllTasksCompleteAction = nullptr;
    QComboBox* _btnOnAllTasksCompleteAction = nullptr;
    AgentSwitches* _agentSwitches = nullptr;
    QCheckBox* _btnSendStatistic = nullptr;
    // What the pop-ups showed at load: kept when the user leaves a pop-up without an item.
    int64_t _loadedMaxTasks = 0;
    int64_t _loadedMaxUploads = 0;
    int64_t _loadedUserAgentType = 0;
    int64_t _loadedCompleteAction = 0;
    bool _loadedCompleteActionEnabled = false;
};
