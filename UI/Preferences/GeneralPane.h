#pragma once
// The General pane: active downloads, the user agent, the new-download dialog, the list after adding, opening at login,
// and the browser and statistics switches.

#include "UI/Preferences/PreferencesPane.h"

struct PreferencesSeams;

class GeneralPane : public PreferencesPane {
public:
    explicit GeneralPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 275; }

private:
    const PreferencesSeams& _seams;
};
