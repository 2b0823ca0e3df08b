#pragma once
// The preferences window's outside world: the program gives the controller's services and the desktop, tests
// give fakes. An empty function does nothing (or answers no). Main thread only.

#include "Platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KavoTagger;
class RVTag;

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
    // The usage report of a tag made by hand, with where it was made ("Preferences").
    std::function<void(const std::string& sender)> quenloSendAddedNewTag;
    // The usage report of an event with a number ("DeleteTags" with how many tags went).
    std::function<void(const std::string& name, int64_t number)> quenloSendEventWithNumberValue;
    // Whether the tag's finished media files join the media library (KavoItunesIntegrationHelper's isMusicTag).
    std::function<bool(const RVTag& tag)> isMusicTag;
    // The tag joins the media-library tags (addMusicTag).
    std::function<void(const std::shared_ptr<RVTag>& tag)> addMusicTag;
    // The tag leaves the media-library tags (removeMusicTag).
    std::function<void(const RVTag& tag)> removeMusicTag;

    // -- Browsers pane, agent and plug-in switches --
    // Whether the browser agent is installed; its switches show only then.
    std::function<bool()> isExistAgent;
    // The usage statistics' report of the agent switch.
    std::function<void(bool on)> quenloSendAgentState;
    // Starts the agent without an argument.
    std::function<void()> runAgent;
    // Posts a name to the companion programs on the bus.
    std::function<void(const std::string& name)> postDistributed;
    // Hands the plug-in switch to the agent (the controller's sendNotificationToPluginHelper).
    std::function<void(bool enable)> sendNotificationToPluginHelper;
    // Opens a URL with the desktop's handler (the extensions' page, help).
    std::function<void(const std::string& url)> openURL;
    // The embedded password manager's keyring logins; without it the pane shows no password manager.
    class KavoKeychain* keychain = nullptr;
    // The embedded password manager's web logins; none lists site passwords only.
    class KavoCooker* cooker = nullptr;
    // The embedded password manager's web-login capture.
    class WebLoginWindow* capture = nullptr;
    // The add-password usage event: (manual, count, type).
    std::function<void(int64_t manual, int64_t count, int64_t type)> sendAddPassEvent;
};
