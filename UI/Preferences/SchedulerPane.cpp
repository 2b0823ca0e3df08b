/*
 * Drives the scheduler switch and the grid it enables. setupSettings fills the controls from the
 * settings without announcing anything, and storeSettings writes the switch and the stop action
 * back. A click runs setScheduleEnabled, which may ask first, then signals the helper, writes its
 * file and enables the grid, and last arms the timer that stores the switch. The grid stores its
 * own week, so storeSettings leaves it out.
 */
#include "UI/Preferences/SchedulerPane.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/AlertPresenter.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/PreferencesSeams.h"
#include "UI/Preferences/SKScheduleGridView.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include <chrono>
#include <cstdint>
#include <string>

namespace {

constexpr std::chrono::milliseconds kSettingsChangedDelay{500};
constexpr const char* kSuppressionKey = "dontShowAgainScheduleMess";
constexpr const char* kStopActionTypeKey = "OnSchedulerStopActionType";
constexpr const char* kStopActionEnableKey = "OnSchedulerStopEnable";
// Shut down, sleep, quit, then the item that disables the action.
constexpr const char* kStopActionItems[] = {"prefShutdown", "prefSleep", "prefQuit", "prefDisable"};
// Index of the disabling item in kStopActionItems. The indexes below it are the stored action
// types, so the order of the items must stay.
constexpr int kDisabledStopAction = 3;

} // namespace

SchedulerPane::SchedulerPane(const PreferencesSeams& seams, QWidget* parent) : PreferencesPane(parent), _seams(seams)
{
    _lblAutoStartEnable = new QLabel(Localized::text("prefLblScheduler"), this);
    _lblAutoStartEnable->setGeometry(20, 12, 170, 20);
    _btnAutoStartEnable = new QCheckBox(Localized::text("prefStartSheduled"), this);
    _btnAutoStartEnable->setGeometry(190, 12, 410, 20);
    // setChecked does not emit clicked, so neither setupSettings nor a cancelled alert runs the
    // handler again.
    connect(_btnAutoStartEnable, &QCheckBox::clicked, this, [this] { setScheduleEnabled(); });
    _lblScheduleInfo = new QLabel(Localized::text("prefLblSheduleType"), this);
    _lblScheduleInfo->setWordWrap(true);
    _lblScheduleInfo->setGeometry(20, 38, 580, 32);
    _scheduleGridView = new SKScheduleGridView(QRect(30, 76, 560, 360), this);

    _lblOnSchedulerStopAction = new QLabel(Localized::text("prefStopSheduled"), this);
    _lblOnSchedulerStopAction->setGeometry(20, 412, 170, 20);
    _btnOnSchedulerStopAction = new QComboBox(this);
    _btnOnSchedulerStopAction->setGeometry(190, 410, 200, 24);
    for (const char* item : kStopActionItems)
        _btnOnSchedulerStopAction->addItem(Localized::text(item));
    // Both lie over the lowest rows of the grid, which reaches from y 76 to 436, and would cover
    // them if shown.
    _lblOnSchedulerStopAction->hide();
    _btnOnSchedulerStopAction->hide();
}

void SchedulerPane::setupSettings(const Platform::Dictionary& settings)
{
    // An action we do not know is shown as none rather than as another action, such as shutting down.
    const int64_t type = Platform::lookup(settings, kStopActionTypeKey).toInt64();
    const bool known = type >= 0 && type < kDisabledStopAction;
    const bool enabled = Platform::lookup(settings, kStopActionEnableKey).toBool();
    // Type 1 with the enable flag set selects index 1; type 1 without the flag, or type 7 with it,
    // selects index 3.
    _btnOnSchedulerStopAction->setCurrentIndex(known && enabled ? int(type) : kDisabledStopAction);

    const bool on = Platform::lookup(settings, kSchedulerEnabledKey).toBool();
    _btnAutoStartEnable->setEnabled(true);
    _btnAutoStartEnable->setChecked(on);
    enableScheduleControls(on);
}

void SchedulerPane::storeSettings(Platform::Dictionary& shared)
{
    const int type = _btnOnSchedulerStopAction->currentIndex();
    // Item 3 is stored as type 3 with the flag off, which setupSettings shows as item 3 again.
    shared[kStopActionTypeKey] = type;
    shared[kStopActionEnableKey] = type < kDisabledStopAction;
    shared[std::string(kSchedulerEnabledKey)] = isSchedulerChecked();
}

void SchedulerPane::windowWillClose()
{
    // The last toggle is announced now, not after the window went.
    if (_settingsChanged.isPending()) {
        // Cancelled first so that the timer cannot store and announce the same toggle a second
        // time.
        _settingsChanged.cancel();
        storeSchedulerSwitch();
    }
}

bool SchedulerPane::isSchedulerChecked() const
{
    return _btnAutoStartEnable->isChecked();
}

void SchedulerPane::saveScheduleSettings()
{
    HelperSettings::saveScheduleSettings(isSchedulerChecked());
}

void SchedulerPane::setScheduleEnabled()
{
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    // Only switching on is asked about, and only until the alert has been suppressed.
    if (isSchedulerChecked() && !defaults.boolForKey(kSuppressionKey)) {
        AlertRequest request;
        request.style = AlertRequest::Style::Warning;
        request.messageText = Localized::text("msgScheduleAlert");
        request.informativeText = Localized::text("infoScheduleAlert");
        request.buttons = {Localized::text("OKButton"), Localized::text("CancelButton")};
        request.showsSuppressionButton = true;
        const AlertAnswer answer = AlertPresenter::shared().runModal(request);
        // Kept whichever button was pressed: after a cancel with the suppression box ticked, the
        // next switch-on goes ahead unasked.
        defaults.setObject(answer.suppressed, kSuppressionKey);
        defaults.synchronize();
        if (answer.response == AlertAnswer::secondButton) {
            // Returning from here leaves the helper, its file and the grid as they were.
            _btnAutoStartEnable->setChecked(false);
            return;
        }
    }
    const bool on = isSchedulerChecked();
    // The helper stays a login item while Kavo itself opens at login.
    emit enableHelper(on || (_seams.isStartAtLoginChecked && _seams.isStartAtLoginChecked()));
    // The helper's file gets the switch as an argument, because the settings take it only when the
    // timer below fires.
    saveScheduleSettings();
    enableScheduleControls(on);
    // The switch is read when the timer fires, so on, off and on again within half a second stores
    // a single 1.
    _settingsChanged.arm(kSettingsChangedDelay, [this] { storeSchedulerSwitch(); });
}

void SchedulerPane::enableScheduleControls(bool enabled)
{
    _btnOnSchedulerStopAction->setEnabled(enabled);
    // A disabled grid ignores the mouse, and its cells turn grey because Qt disables child widgets
    // with their parent.
    _scheduleGridView->setEnabled(enabled);
    _scheduleGridView->update();
    _scheduleGridView->refreshItems();
}

void SchedulerPane::storeSchedulerSwitch()
{
    KavoSettingsSingleton::setSettingObject(int64_t(isSchedulerChecked() ? 1 : 0), kSchedulerEnabledKey);
    Q_EMIT schedulerSwitched();
}
