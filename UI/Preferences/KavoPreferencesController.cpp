/*
 * Builds the window, fills its panes from one copy of the settings and turns an accepted close
 * into a save. Escape and the window's close request both end in close(), whose close event the
 * event filter catches before the window does. There the selected pane may refuse; otherwise the
 * panes are stored and saved first, and the closing work follows. Tab changes go through one
 * method that keeps the selected index, the checked toolbar item and the visible page in step.
 */
#include "UI/Preferences/KavoPreferencesController.h"

#include "App/MediaLibrary/KavoItunesIntegrationHelper.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/KavoPrefsWindow.h"
#include "UI/Controls/Localized.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/AutoSpeedPane.h"
#include "UI/Preferences/BrowsersPane.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/ProxyPane.h"
#include "UI/Preferences/SKScheduleGridView.h"
#include "UI/Preferences/SchedulerPane.h"
#include "UI/Preferences/TagsPrefControll.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>

#include <algorithm>
#include <chrono>

namespace {

constexpr const char* kLastSelectedPrefTab = "LastSelectedPrefTab";
// The toolbar's labels, localized, in pane order.
constexpr const char* kTabs[] = {"General", "Proxy", "Scheduler", "AutoSpeed", "Tags", "Browsers"};

} // namespace

KavoPreferencesController::KavoPreferencesController(PreferencesSeams seams)
    : _seams(std::move(seams)), _window(std::make_unique<KavoPrefsWindow>())
{
    _window->setWindowTitle(Localized::text("titlePrefs"));
    auto* column = new QVBoxLayout(_window.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _toolBar = new QToolBar(_window.get());
    _toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    column->addWidget(_toolBar);
    _tabView = new QStackedWidget(_window.get());
    column->addWidget(_tabView, 1);

    auto* general = new GeneralPane(_seams);
    auto* scheduler = new SchedulerPane(_seams);
    // The order must match the Pane enum and kTabs, because an index from one is used in the
    // others and the static casts rely on it.
    _panes = {general,
              new ProxyPane(_seams),
              scheduler,
              new AutoSpeedPane(_seams),
              new TagsPrefControll(_seams),
              new BrowsersPane(_seams)};
    // The stack takes ownership of the panes, so the pointers in _panes stay valid only as long as
    // the window.
    for (PreferencesPane* pane : _panes)
        _tabView->addWidget(pane);
    // The panes already refer to _seams, so they see these two answers although they were built
    // earlier. Both are set before any pane is filled.
    _seams.isStartAtLoginChecked = [general] { return general->isStartAtLoginChecked(); };
    _seams.isSchedulerChecked = [scheduler] { return scheduler->isSchedulerChecked(); };
    // Connected before the panes are filled, so a signal sent during loading is relayed too.
    relayPanes();

    setupToolbar();
    // A copy, not a reference: the panes load from it and the statistics snapshot is taken from
    // it, so later edits to the live settings can't shift the baseline.
    const Platform::Dictionary settings = KavoSettingsSingleton::sharedSettingsDictionary();
    for (PreferencesPane* pane : _panes)
        pane->setupSettings(settings);
    _storeSettings = PreferencesStatistics::snapshot(settings, musicTags());

    const int64_t last = Platform::UserDefaults::standardUserDefaults().integerForKey(kLastSelectedPrefTab);
    // A stored index outside 0 to 5 falls back to General: 6 opens General, 5 opens Browsers. No
    // animation here, as the window is only being set up.
    changeSelectedTab(last < 0 || last >= paneCount ? General : int(last), false);

    connect(_window.get(), &KavoPrefsWindow::closeRequested, this, [this] { _window->close(); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), _window.get()), &QShortcut::activated, this,
            &KavoPreferencesController::cancel);
    _window->installEventFilter(this);
}

// Defined here, where KavoPrefsWindow is a complete type, as the unique_ptr needs to delete it.
// _window is declared after _seams and so is destroyed first, while the panes' reference still
// holds.
KavoPreferencesController::~KavoPreferencesController() = default;

PreferencesPane* KavoPreferencesController::pane(int index) const
{
    return index >= 0 && index < paneCount ? _panes[size_t(index)] : nullptr;
}

GeneralPane* KavoPreferencesController::generalPane() const
{
    return static_cast<GeneralPane*>(_panes[General]);
}

void KavoPreferencesController::relayPanes()
{
    auto* general = static_cast<GeneralPane*>(_panes[General]);
    auto* tags = static_cast<TagsPrefControll*>(_panes[Tags]);
    auto* browsers = static_cast<BrowsersPane*>(_panes[Browsers]);
    AgentSwitches* agent = general->agentSwitches();
    connect(general, &GeneralPane::enableHelper, this, &PreferencesEvents::enableHelper);
    auto* scheduler = static_cast<SchedulerPane*>(_panes[Scheduler]);
    connect(scheduler, &SchedulerPane::enableHelper, this, &PreferencesEvents::enableHelper);
    // The empty value means there is no week to report; receivers must tell it from a week sent by
    // the grid.
    connect(scheduler, &SchedulerPane::schedulerSwitched, this, [this] { Q_EMIT scheduleSettingsChanged({}); });
    connect(scheduler->scheduleGridView(), &SKScheduleGridView::scheduleChanged, this,
            &PreferencesEvents::scheduleSettingsChanged);
    connect(tags, &TagsPrefControll::quenloSendAddedNewTag, this, &PreferencesEvents::quenloSendAddedNewTag);
    connect(tags, &TagsPrefControll::quenloSendEventWithNumberValue, this,
            &PreferencesEvents::quenloSendEventWithNumberValue);
    connect(tags, &TagsPrefControll::addMusicTag, this, &PreferencesEvents::addMusicTag);
    connect(tags, &TagsPrefControll::removeMusicTag, this, &PreferencesEvents::removeMusicTag);
    connect(tags, &TagsPrefControll::tagsChanged, this, &PreferencesEvents::tagsChanged);
    connect(agent, &AgentSwitches::quenloSendAgentState, this, &PreferencesEvents::quenloSendAgentState);
    connect(agent, &AgentSwitches::runAgent, this, &PreferencesEvents::runAgent);
    connect(agent, &AgentSwitches::postDistributed, this, &PreferencesEvents::postDistributed);
    connect(agent, &AgentSwitches::sendNotificationToPluginHelper, this,
            &PreferencesEvents::sendNotificationToPluginHelper);
    connect(browsers, &BrowsersPane::openURL, this, &PreferencesEvents::openURL);
    connect(browsers, &BrowsersPane::sendAddPassEvent, this, &PreferencesEvents::sendAddPassEvent);
}

void KavoPreferencesController::setupToolbar()
{
    // An action group is exclusive by default, so checking one item unchecks the previous one.
    _toolBarItems = new QActionGroup(_toolBar);
    for (int index = 0; index < paneCount; ++index) {
        QAction* item = _toolBar->addAction(Localized::text(kTabs[index]));
        item->setObjectName(QLatin1String(kTabs[index]));
        item->setData(index);
        item->setCheckable(true);
        _toolBarItems->addAction(item);
        // triggered comes from the user's choice and not from setChecked(), so changeSelectedTab
        // can check an item without coming back here.
        connect(item, &QAction::triggered, this, [this, index] { toolbarPreferencesAction(index); });
    }
}

void KavoPreferencesController::toolbarPreferencesAction(int index)
{
    // Taking the focus away makes a line edit finish its editing, so the pane validates what was
    // just typed.
    if (QWidget* editing = _window->focusWidget())
        editing->clearFocus();
    // The pane is asked last, since its refusal may show a message; choosing the current tab or
    // having a dialog open never gets that far. The click has already moved the check mark, so a
    // refusal has to put it back.
    if (index != _selectedTab && !hasWindowModalDialog() && pane(_selectedTab)->validateBeforeLeaving())
        changeSelectedTab(index, true);
    else
        _toolBarItems->actions().at(_selectedTab)->setChecked(true);
}

// The index isn't checked here: callers must pass one from 0 to paneCount - 1.
void KavoPreferencesController::changeSelectedTab(int index, bool animate)
{
    _selectedTab = index;
    _toolBarItems->actions().at(index)->setChecked(true);
    _tabView->setCurrentIndex(index);
    resizePrefs(index, animate);
}

void KavoPreferencesController::resizePrefs(int index, bool animate)
{
    // Only the height changes, and a window grows from its top-left corner, so the top edge stays put.
    const int height = pane(index)->paneHeight();
    _window->setFixedWidth(windowWidth);
    if (!animate) {
        _window->setFixedHeight(height);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(150);
    // Starting from the present height lets a switch made during an animation continue from where
    // the window is, without a jump.
    animation->setStartValue(_window->height());
    animation->setEndValue(height);
    // The window is the connection's context, so the connection ends with it, although the
    // animation belongs to the controller and may outlive it.
    connect(animation, &QVariantAnimation::valueChanged, _window.get(),
            [window = _window.get()](const QVariant& value) { window->setFixedHeight(value.toInt()); });
    // A later switch takes over from a running one.
    for (QVariantAnimation* running : findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
        if (running != animation)
            running->stop();
    // DeleteWhenStopped also disposes of the animations stopped just above; otherwise they would
    // pile up as the controller's children.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool KavoPreferencesController::hasWindowModalDialog() const
{
    // The search is recursive, so it also finds dialogs whose parent is a pane or a control inside
    // one. A dialog without a parent in this window isn't found.
    const QList<QWidget*> children = _window->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal;
    });
}

void KavoPreferencesController::cancel()
{
    // Escape first ends the naming of a new tag; the next one closes the window.
    if (!static_cast<TagsPrefControll*>(_panes[Tags])->completeEditing())
        return;
    // This only asks for a close: the event filter can still refuse it.
    _window->close();
}

bool KavoPreferencesController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _window.get() || event->type() != QEvent::Close)
        return false;
    if (!windowShouldClose()) {
        // Ignoring the event makes close() report failure, and returning true keeps the window
        // from handling it.
        event->ignore();
        return true;
    }
    // Storing comes first because the panes' windowWillClose expects the settings to be saved
    // already. Returning false then lets the window carry out the close.
    okAction();
    windowWillClose();
    return false;
}

bool KavoPreferencesController::windowShouldClose()
{
    if (QWidget* editing = _window->focusWidget())
        editing->clearFocus();
    // Asking the selected pane is enough: each other pane was either asked when the user left it
    // or never shown.
    return !hasWindowModalDialog() && pane(_selectedTab)->validateBeforeLeaving();
}

void KavoPreferencesController::okAction()
{
    // This is a reference to the live settings, unlike the constructor's copy, so what the panes
    // write is what save() sees.
    Platform::Dictionary& shared = KavoSettingsSingleton::sharedSettingsDictionary();
    for (PreferencesPane* pane : _panes)
        pane->storeSettings(shared);
    KavoSettingsSingleton::save();
    static_cast<SchedulerPane*>(_panes[Scheduler])->saveScheduleSettings();
    // Compared only after every pane has written, so the report covers the changes of all of them.
    emit quenloSendSettings(PreferencesStatistics::changes(_storeSettings, shared, musicTags()));
}

void KavoPreferencesController::windowWillClose()
{
    FrameAutosave::saveFrame(_window.get(), FrameAutosave::KavoPrefsWindow);
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setObject(int64_t(_selectedTab), kLastSelectedPrefTab);
    defaults.synchronize();
    for (PreferencesPane* pane : _panes)
        pane->windowWillClose();
    // Sent last, when settings, schedule, frame and tab are all written. The window still has to
    // handle the close event afterwards, so a directly connected receiver must not delete the
    // controller on the spot.
    emit endAction();
}

PreferencesStatistics::MusicTags KavoPreferencesController::musicTags() const
{
    PreferencesStatistics::MusicTags tags;
    if (!_seams.tagger)
        return tags;
    // Tags are matched by pointer, not by name. With tags A, B and C and B in this list, the
    // result holds A and C; a tag without a name is entered under an empty one.
    const std::vector<RVTag::Ptr> notOffered = _seams.tagger->allNotITunesTags();
    for (const RVTag::Ptr& tag : std::vector<RVTag::Ptr>(_seams.tagger->allTags()))
        if (std::find(notOffered.begin(), notOffered.end(), tag) == notOffered.end())
            tags.emplace_back(tag->name().value_or(std::string()), KavoItunesIntegrationHelper::isMusicTag(*tag));
    return tags;
}
