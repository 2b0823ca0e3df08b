#pragma once
// The Browsers pane: the browser extensions' page, the caught MIME types and the stored logins.

#include "UI/Preferences/PreferencesPane.h"

struct PreferencesSeams;

class BrowsersPane : public PreferencesPane {
public:
    explicit BrowsersPane(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 340; }

private:
    const PreferencesSeams& _seams;
};
