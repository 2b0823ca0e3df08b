#pragma once
// What the preferences window asks of its outside world: the program gives the controller's services and the
// desktop, tests give fakes. What the window tells goes out by signals (PreferencesEvents). An empty function
// answers no. Main thread only.

#include <functional>

class KavoTagger;
class RVTag;

struct PreferencesSeams {
    // -- The window --
    KavoTagger* tagger = nullptr;
    // The helper stays a login item while either box is on; the window answers these from its panes.
    std::function<bool()> isStartAtLoginChecked;
    std::function<bool()> isSchedulerChecked;

    // -- Tags pane --
    // Whether the tag's finished media files join the media library (KavoItunesIntegrationHelper's isMusicTag).
    std::function<bool(const RVTag& tag)> isMusicTag;

    // -- Browsers pane, agent and plug-in switches --
    // Whether the browser agent is installed; its switches show only then.
    std::function<bool()> isExistAgent;
    // The embedded password manager's keyring logins; without it the pane shows no password manager.
    class KavoKeychain* keychain = nullptr;
    // The embedded password manager's web logins; none lists site passwords only.
    class KavoCooker* cooker = nullptr;
    // The embedded password manager's web-login capture.
    class WebLoginWindow* capture = nullptr;
};
