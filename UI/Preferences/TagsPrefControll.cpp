#include "UI/Preferences/TagsPrefControll.h"

#include "UI/Preferences/PreferencesSeams.h"

TagsPrefControll::TagsPrefControll(const PreferencesSeams& seams, QWidget* parent)
    : PreferencesPane(parent), _seams(seams)
{
}

void TagsPrefControll::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void TagsPrefControll::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}
