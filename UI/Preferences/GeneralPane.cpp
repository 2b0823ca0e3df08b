#include "UI/Preferences/GeneralPane.h"

#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/PreferencesSeams.h"

GeneralPane::GeneralPane(const PreferencesSeams& seams, QWidget* parent) : PreferencesPane(parent), _seams(seams) {}

void GeneralPane::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void GeneralPane::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}
