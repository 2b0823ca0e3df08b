#include "UI/Preferences/ProxyPane.h"

#include "UI/Preferences/PreferencesSeams.h"

ProxyPane::ProxyPane(const PreferencesSeams& seams, QWidget* parent) : PreferencesPane(parent), _seams(seams) {}

void ProxyPane::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void ProxyPane::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}
