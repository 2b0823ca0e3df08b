#pragma once
// The Scheduler pane: the switch of the hourly scheduler with its helper, and the week grid. A change of the
// switch takes effect at once: the helper's login item and file follow it, and the settings store it and announce
// the change half a second after the last of a burst of toggles.

#include "Platform/Debouncer.h"
#include "UI/Preferences/PreferencesPane.h"

class QCheckBox;
class QComboBox;
class QLabel;
class SKScheduleGridView;
struct PreferencesSeams;

class SchedulerPane : public PreferencesPane {
    Q_OBJECT
public:
    explicit SchedulerPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 500; }
    void windowWillClose() override;
    // Replaces the schedule helper's settings file with the switch and the stored week.
    void saveScheduleSettings();
    bool isSchedulerChecked() const;

    QCheckBox* schedulerSwitch() const { return _btnAutoStartEnable; }
    SKScheduleGridView* scheduleGridView() const { return _scheduleGridView; }
    // Hidden: the action when a scheduled period ends, filled and stored with the other settings.
    QComboBox* stopActionPopUp() const { return _btnOnSchedulerStopAction; }

signals:
    // The schedule helper's login item on or off, as the switch and the open-at-login box together want it.
    void enableHelper(bool on);
    // The switch was stored in the settings.
    void schedulerSwitched();

private:
    void setScheduleEnabled();
    void enableScheduleControls(bool enabled);
    void storeSchedulerSwitch();

    const PreferencesSeams& _seams;
    QLabel* _lblAutoStartEnable = nullptr;
    QCheckBox* _btnAutoStartEnable = nullptr;
    QLabel* _lblScheduleInfo = nullptr;
    SKScheduleGridView* _scheduleGridView = nullptr;
    QLabel* _lblOnSchedulerStopAction = nullptr;
    QComboBox* _btnOnSchedulerStopAction = nullptr;
    Platform::Debouncer _settingsChanged;
};
