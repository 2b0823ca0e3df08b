#include "UI/Preferences/BrowsersPane.h"

#include "UI/Preferences/PreferencesSeams.h"

BrowsersPane::BrowsersPane(const PreferencesSeams& seams, QWidget* parent) : PreferencesPane(parent), _seams(seams) {}

void BrowsersPane::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void BrowsersPane::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}
