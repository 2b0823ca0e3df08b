#pragma once
// The AutoSpeed pane: the automatic speed limit, the applications whose activity turns it on, and its time window with
// its week days.

#include "UI/Preferences/PreferencesPane.h"

#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimeEdit;
class SmartSpeedApps;
class WeekDaysPopup;
struct PreferencesSeams;

class AutoSpeedPane : public PreferencesPane {
public:
    explicit AutoSpeedPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 265; }
    void windowWillClose() override;

private:
    // One direction's slider (KB/s), text and stepper (bytes per second), and preset buttons.
    struct SpeedRow {
        QSlider* slider = nullptr;
        QLineEdit* text = nullptr;
        QSpinBox* stepper = nullptr;
        QButtonGroup* presets = nullptr;
        const char* presetKey = nullptr;
        int64_t previous = 0;
    };

    QWidget* makeSpeedRow(SpeedRow& row, const char* name, std::initializer_list<int> presetKilobytes);
    void setSpeedLimitNetAct(SpeedRow& row);
    void stepperSpeedLimitAction(SpeedRow& row);
    void speedLimitBtnAction(SpeedRow& row, int presetKilobytes);
    void loadSpeedRow(SpeedRow& row, const Platform::Value& stored, int fallback);
    QWidget* makeApplications();
    QWidget* makeTimeWindow();
    void addAppAction();
    void addAppPanelDidEnd(const QString& path);
    void removeAppAction();
    void buttonEnableWeekDaysAction();
    void updateWeekDaysBtnTitle();

    SpeedRow _download;
    SpeedRow _upload;
    QCheckBox* _chkAppActivity = nullptr;
    SmartSpeedApps* _apps = nullptr;
    QListView* _appView = nullptr;
    QPushButton* _btnAddApp = nullptr;
    QPushButton* _btnRemoveApp = nullptr;
    QCheckBox* _chkEnableWeekDaysLimit = nullptr;
    QTimeEdit* _tpStartLimit = nullptr;
    QTimeEdit* _tpStopLimit = nullptr;
    QPushButton* _btnWeekDays = nullptr;
    WeekDaysPopup* _viewWeekDays = nullptr;
    // The stored window ends, kept whole while the pickers still show their times.
    Platform::Value _loadedStart;
    Platform::Value _loadedStop;
};
