#include "UI/Preferences/AgentSwitches.h"

#include "UI/Preferences/PreferencesSeams.h"

AgentSwitches::AgentSwitches(const PreferencesSeams& seams, QWidget* parent) : QWidget(parent), _seams(seams) {}

void AgentSwitches::setupSettings() {}

void AgentSwitches::storeSettings() {}

void AgentSwitches::setBtnPluginState(int state)
{
    (void)state;
}
