#pragma once
// The preferences window's outside world: the program gives the controller's services and the desktop, tests
// give fakes. An empty function does nothing (or answers no). Main thread only.

#include "Platform/Value.h"

#include <cstdint>
#include <functional>
#include <string>

class KavoTagger;

struct PreferencesSeams {
    // -- The window --
    KavoTagger* tagger = nullptr;
    // Runs after the window closed and stored its settings (the controller's preferencesEditingComplite).
    std::function<void()> endAction;
    // The usage statistics' report of the settings changed since the window opened.
    std::function<void(const Platform::Dictionary& changed)> quenloSendSettings;
    // The schedule helper's login item on or off (the controller's enableHelperStatic).
    std::function<void(bool on)> enableHelper;
    // The helper stays a login item while either box is on; the window answers these from its panes.
    std::function<bool()> isStartAtLoginChecked;
    std::function<bool()> isSchedulerChecked;

    // -- General pane --

    // -- Proxy pane --

    // -- Scheduler pane --

    // -- AutoSpeed pane --

    // -- Tags pane --

    // -- Browsers pane, agent and plug-in switches --
};
