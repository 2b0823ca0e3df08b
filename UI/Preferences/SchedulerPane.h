#pragma once
// The Scheduler pane: the switch of the hourly scheduler with its helper, and the week grid.

#include "UI/Preferences/PreferencesPane.h"

struct PreferencesSeams;

class SchedulerPane : public PreferencesPane {
public:
    explicit SchedulerPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 500; }
    // Replaces the schedule helper's settings file with the switch and the stored week.
    void saveScheduleSettings();
    bool isSchedulerChecked() const { return false; }

private:
    const PreferencesSeams& _seams;
};
