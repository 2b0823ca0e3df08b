/*
 * Shows the general options and moves them between the widgets and their stores: the shared
 * dictionary, the user defaults for the statistics box, and the settings singleton for a corrected
 * list of user agents. Some stored numbers are also kept in _loaded members, so that storeSettings
 * can write them back when a list has no selection; setupSettings must therefore run first. The
 * agent switches load and store themselves. The login box is read from the autostart entry, and a
 * click on it is reported at once by enableHelper.
 */
#include "UI/Preferences/GeneralPane.h"

#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/GeneralPaneForm.h"
#include "UI/Preferences/PreferencesSeams.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace GeneralPaneForm;

// A key's position is the number stored as AllTasksCompleteAction, so reordering these would
// change the meaning of saved settings.
constexpr const char* kCompleteActionKeys[kCompleteActionCount] = {"prefShutdown", "prefSleep", "prefQuit",
                                                                   "prefDisable"};

// Items follow the order of kTaskCounts, because taskCountIndex and taskCountToStore exchange list
// positions with the pane, not the counts shown.
QComboBox* taskCountList()
{
    auto* list = new QComboBox;
    for (int count : kTaskCounts)
        list->addItem(QString::number(count), count);
    return list;
}

Platform::UserDefaults& defaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

} // namespace

GeneralPane::GeneralPane(const PreferencesSeams& seams, QWidget* parent)
    : PreferencesPane(parent),
      _seams(seams),
      _maxActiveTasksPP(taskCountList()),
      _maxActiveUploads(taskCountList()),
      _userAgent(new QComboBox),
      _chkShowNewTask(new QCheckBox(Localized::text("prefShowNewTaskWindow"))),
      _chkSwitchToAllTasks(new QCheckBox(Localized::text("prefSwitchToAllTasks"))),
      _chkStartAtLogin(new QCheckBox(Localized::text("prefOpenAtLogin"))),
      _lblOnAllTasksCompleteAction(new QLabel(Localized::text("prefOnAllTasksComplete"))),
      _btnOnAllTasksCompleteAction(new QComboBox),
      _agentSwitches(new AgentSwitches(seams)),
      _btnSendStatistic(new QCheckBox(Localized::text("btnSendStatistic")))
{
    for (const char* key : kCompleteActionKeys)
        _btnOnAllTasksCompleteAction->addItem(Localized::text(key));
    // The action after the last download is chosen elsewhere; the pane only carries it through.
    _lblOnAllTasksCompleteAction->hide();
    _btnOnAllTasksCompleteAction->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Localized::text("prefMaximalActiveTasks")), 0, 0, Qt::AlignRight);
    grid->addWidget(_maxActiveTasksPP, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(Localized::text("prefMaximalActiveUploads")), 1, 0, Qt::AlignRight);
    grid->addWidget(_maxActiveUploads, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(Localized::text("prefUserAgent")), 2, 0, Qt::AlignRight);
    grid->addWidget(_userAgent, 2, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(Localized::text("prefShowNewTaskWindowLbl")), 3, 0, Qt::AlignRight);
    grid->addWidget(_chkShowNewTask, 3, 1, Qt::AlignLeft);
    grid->addWidget(_chkSwitchToAllTasks, 4, 1, Qt::AlignLeft);
    grid->addWidget(_chkStartAtLogin, 5, 1, Qt::AlignLeft);
    grid->addWidget(_lblOnAllTasksCompleteAction, 6, 0, Qt::AlignRight);
    grid->addWidget(_btnOnAllTasksCompleteAction, 6, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* privacy = new QLabel(Localized::text("prefLblPrivacy"));
    auto* info = new QLabel(Localized::text("prefLblInfo"));
    info->setWordWrap(true);
    auto* statistics = new QHBoxLayout;
    statistics->addWidget(_btnSendStatistic);
    statistics->addWidget(privacy);
    statistics->addStretch();

    // Installing this layout on the pane makes the pane the parent of the widgets added through
    // it, which were created without one.
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(_agentSwitches);
    column->addLayout(statistics);
    column->addWidget(info);
    column->addStretch();

    // clicked is not emitted by setChecked, so loading the settings does not send enableHelper.
    connect(_chkStartAtLogin, &QCheckBox::clicked, this, [this] { setStartAtLogin(); });
}

void GeneralPane::setupSettings(const Platform::Dictionary& settings)
{
    _loadedMaxTasks = Platform::lookup(settings, "MaxTaskActive").toInt64();
    _loadedMaxUploads = Platform::lookup(settings, "MaxTaskUploadsActive").toInt64();
    _maxActiveTasksPP->setCurrentIndex(taskCountIndex(_loadedMaxTasks));
    _maxActiveUploads->setCurrentIndex(taskCountIndex(_loadedMaxUploads));

    Platform::Array names;
    if (const Platform::Array* stored = Platform::lookup(settings, "UserAgentArrayRepresentation").asArray())
        names = *stored;
    // `names` is a copy that the correction can change. storeSettings does not write this list, so
    // a corrected one is saved here at once.
    if (correctOwnUserAgentName(names))
        KavoSettingsSingleton::setSettingObject(names, "UserAgentArrayRepresentation");
    // Without this, a second load would append the names to those already listed.
    _userAgent->clear();
    for (const Platform::Value& name : names)
        _userAgent->addItem(QString::fromStdString(name.toString()));
    _loadedUserAgentType = Platform::lookup(settings, "UserAgentType").toInt64();
    _userAgent->setCurrentIndex(userAgentIndex(_loadedUserAgentType, names.size()));

    // Whether we open at login is the autostart entry's presence, whatever was stored.
    _chkStartAtLogin->setChecked(Platform::LoginItem::isEnabled());
    _chkShowNewTask->setChecked(Platform::lookup(settings, "ShowNewTaskWindow").toBool());
    _chkSwitchToAllTasks->setChecked(Platform::lookup(settings, "SwitchToAllTasks").toBool());

    // Two settings, the action and whether it is on, are folded into one list position;
    // storeSettings splits them again.
    _loadedCompleteAction = Platform::lookup(settings, "AllTasksCompleteAction").toInt64();
    _loadedCompleteActionEnabled = Platform::lookup(settings, "AllTasksCompleteActionEnabled").toBool();
    _btnOnAllTasksCompleteAction->setCurrentIndex(
        completeActionIndex(_loadedCompleteAction, _loadedCompleteActionEnabled));

    _agentSwitches->setupSettings();
    _btnSendStatistic->setChecked(defaults().objectForKey("SendQuenlo").toBool(true));
}

void GeneralPane::storeSettings(Platform::Dictionary& shared)
{
    // currentIndex is -1 when nothing is selected, as with an empty list of names. A loaded type
    // of 2 is then stored as 2 again instead of -1.
    const int agent = _userAgent->currentIndex();
    shared["UserAgentType"] = agent >= 0 ? int64_t(agent) : _loadedUserAgentType;
    shared["MaxTaskActive"] = taskCountToStore(_maxActiveTasksPP->currentIndex(), _loadedMaxTasks);
    shared["MaxTaskUploadsActive"] = taskCountToStore(_maxActiveUploads->currentIndex(), _loadedMaxUploads);
    shared["StartAtLogin"] = _chkStartAtLogin->isChecked();
    shared["ShowNewTaskWindow"] = _chkShowNewTask->isChecked();

    const int action = _btnOnAllTasksCompleteAction->currentIndex();
    shared["AllTasksCompleteAction"] = action >= 0 ? int64_t(action) : _loadedCompleteAction;
    // A position below kNoCompleteAction stores true, and kNoCompleteAction itself stores false.
    // With no selection both loaded values go back unchanged.
    shared["AllTasksCompleteActionEnabled"] = action >= 0 ? action < kNoCompleteAction : _loadedCompleteActionEnabled;
    shared["SwitchToAllTasks"] = _chkSwitchToAllTasks->isChecked();

    _agentSwitches->storeSettings();
    defaults().setObject(_btnSendStatistic->isChecked(), "SendQuenlo");
}

// The height depends on whether the agent switches are shown, so the answer can differ between
// calls.
int GeneralPane::paneHeight() const
{
    return _agentSwitches->isShown() ? 340 : 275;
}

// Tells the state of the box at this moment, which the dictionary receives only at storeSettings.
bool GeneralPane::isStartAtLoginChecked() const
{
    return _chkStartAtLogin->isChecked();
}

// The schedule helper is our login item: it stays one while this box or the scheduler's switch is on.
void GeneralPane::setStartAtLogin()
{
    // An empty isSchedulerChecked counts as off, and the box alone decides. With the box off and
    // the scheduler on, the signal carries true.
    emit enableHelper(_chkStartAtLogin->isChecked() || (_seams.isSchedulerChecked && _seams.isSchedulerChecked()));
}
