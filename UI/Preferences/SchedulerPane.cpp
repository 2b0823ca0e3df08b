#include "UI/Preferences/SchedulerPane.h"

#include "UI/Preferences/PreferencesSeams.h"

SchedulerPane::SchedulerPane(const PreferencesSeams& seams, QWidget* parent) : PreferencesPane(parent), _seams(seams) {}

void SchedulerPane::setupSettings(const Platform::Dictionary& settings)
{
    (void)settings;
}

void SchedulerPane::storeSettings(Platform::Dictionary& shared)
{
    (void)shared;
}

void SchedulerPane::saveScheduleSettings() {}
