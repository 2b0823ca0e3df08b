/*
 * Two check boxes mirror stored settings. setupSettings fills them, and a user's click then acts
 * through signals, which leave starting, stopping and messaging the agent to the receivers. The
 * agent box is stored on each click and by storeSettings; "EnabledPlugin" is only read here.
 */
#include "UI/Preferences/AgentSwitches.h"

#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/PreferencesSeams.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <string_view>

namespace {

Platform::UserDefaults& userDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

// A switch that was never stored counts as on.
bool storedSwitch(std::string_view defaultsKey)
{
    return userDefaults().objectForKey(defaultsKey).toBool(true);
}

} // namespace

AgentSwitches::AgentSwitches(const PreferencesSeams& seams, QWidget* parent)
    : QWidget(parent),
      _seams(seams),
      _btnUsePlugin(new QCheckBox(Localized::text("btnUsePlugin"), this)),
      _btnUseAgent(new QCheckBox(Localized::text("btnUseAgent"), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(Localized::text("prefLblAgent"), this));
    column->addWidget(_btnUsePlugin);
    column->addWidget(_btnUseAgent);
    // clicked, not toggled: only the user's change acts, never the filling.
    connect(_btnUseAgent, &QCheckBox::clicked, this, [this] { btnUseAgentAction(); });
    connect(_btnUsePlugin, &QCheckBox::clicked, this, [this] { btnUsePluginAction(); });
}

bool AgentSwitches::isShown() const
{
    // An unset seam counts as no agent.
    return _seams.isExistAgent && _seams.isExistAgent();
}

void AgentSwitches::setupSettings()
{
    _btnUsePlugin->setChecked(storedSwitch("EnabledPlugin"));
    _btnUseAgent->setChecked(storedSwitch("EnabledAgent"));
    // The boxes are filled even when hidden, so a later storeSettings writes back the loaded
    // value.
    setVisible(isShown());
}

void AgentSwitches::storeSettings()
{
    // Takes the box as it stands, so setupSettings must have run before: a new check box is
    // unchecked and would be stored as off.
    userDefaults().setObject(_btnUseAgent->isChecked(), "EnabledAgent");
}

void AgentSwitches::setBtnPluginState(int state)
{
    // setChecked doesn't emit clicked, so the agent's report is not sent back to it.
    _btnUsePlugin->setChecked(state != 0);
}

void AgentSwitches::btnUseAgentAction()
{
    const bool on = _btnUseAgent->isChecked();
    emit quenloSendAgentState(on);
    // Stored before the agent is started or told to exit, so a directly connected slot reads the
    // new value.
    userDefaults().setObject(on, "EnabledAgent");
    if (on)
        emit runAgent();
    else
        emit postDistributed("ExitKavoAgentNotification");
}

void AgentSwitches::btnUsePluginAction()
{
    // Only the agent carries the switch out; without it nothing is sent.
    if (isShown())
        emit sendNotificationToPluginHelper(_btnUsePlugin->isChecked());
    // Brings the agent box back in line with the stored setting, without running its action.
    const bool agent = storedSwitch("EnabledAgent");
    if (_btnUseAgent->isChecked() != agent)
        _btnUseAgent->setChecked(agent);
}
