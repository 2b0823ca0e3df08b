#pragma once
// The AutoSpeed pane: the automatic speed limit, the applications whose activity turns it on, and its time window with
// its week days.

#include "UI/Preferences/PreferencesPane.h"

struct PreferencesSeams;

class AutoSpeedPane : public PreferencesPane {
public:
    explicit AutoSpeedPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 265; }

private:
    const PreferencesSeams& _seams;
};
