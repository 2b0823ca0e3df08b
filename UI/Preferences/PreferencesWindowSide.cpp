/*
 * Holds at most one preferences controller and, through it, one window. Showing creates the
 * controller when there is none, closing only closes the window, and releasing destroys the
 * controller once its window is no longer visible.
 */
#include "UI/Preferences/PreferencesWindowSide.h"

#include "UI/Controls/FrameAutosave.h"
#include "UI/Controls/KavoPrefsWindow.h"
#include "UI/MainWindow/WindowCentering.h"
#include "UI/Preferences/AgentSwitches.h"
#include "UI/Preferences/GeneralPane.h"
#include "UI/Preferences/KavoPreferencesController.h"

#include <utility>

PreferencesWindowSide::PreferencesWindowSide() = default;

// Defined here because destroying the `unique_ptr` needs the complete controller type, which the
// header only declares.
PreferencesWindowSide::~PreferencesWindowSide() = default;

void PreferencesWindowSide::showPrefsWindow(PreferencesSeams seams)
{
    // `seams` is used only when a controller is made; one that already exists keeps those it was
    // given.
    if (!_controller) {
        _controller = std::make_unique<KavoPreferencesController>(std::move(seams));
        _controller->relayTo(*this);
        KavoPrefsWindow* window = _controller->window();
        if (!FrameAutosave::restoreFrame(window, FrameAutosave::KavoPrefsWindow))
            centerWindow(window);
    }
    KavoPrefsWindow* window = _controller->window();
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* PreferencesWindowSide::openWindow() const
{
    // A hidden window counts as not open, which is what lets `releasePrefsWindow` drop the
    // controller after a close.
    return _controller && _controller->window()->isVisible() ? _controller->window() : nullptr;
}

void PreferencesWindowSide::setBtnPluginState(int state)
{
    if (!_controller)
        return;
    if (AgentSwitches* switches = _controller->generalPane()->agentSwitches())
        switches->setBtnPluginState(state);
}

void PreferencesWindowSide::closePrefsWindow()
{
    if (QWidget* window = openWindow())
        window->close();
}

void PreferencesWindowSide::releasePrefsWindow()
{
    // Reopened before the drop came round: that window stays.
    if (!openWindow())
        _controller.reset();
}
