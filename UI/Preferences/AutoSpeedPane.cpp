#include "UI/Preferences/AutoSpeedPane.h"

#include "UI/Preferences/PreferencesSeams.h"

AutoSpeedPane::AutoSpeedPane(const PreferencesSeams& seams, QWidget* parent) : PreferencesPane(parent), _seams(seams) {}

void AutoSpeedPane::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void AutoSpeedPane::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}
