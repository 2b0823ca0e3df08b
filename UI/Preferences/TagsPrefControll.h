#pragma once
// The Tags pane: every tag, and the selected one's name, folder, media-library switch and auto-tag rule.

#include "UI/Preferences/PreferencesPane.h"

struct PreferencesSeams;

class TagsPrefControll : public PreferencesPane {
public:
    explicit TagsPrefControll(const PreferencesSeams& seams, QWidget* parent = nullptr);

    void setupSettings(const Platform::Dictionary& settings) override;
    void storeSettings(Platform::Dictionary& shared) override;
    int paneHeight() const override { return 430; }

private:
    const PreferencesSeams& _seams;
};
