#pragma once
// What the controller asks of the preferences window. Until it exists every call does nothing.

// Main thread only.
class PreferencesSide {
public:
    virtual ~PreferencesSide() = default;

    // The browser plug-in switch, when the window is open.
    virtual void setBtnPluginState(int state) { (void)state; }
    // Closes an open window by its usual path, so that it stores what it shows (quitting does this first).
    virtual void closePrefsWindow() {}
    // Drops the closed window and its controller: the next opening loads the settings afresh.
    virtual void releasePrefsWindow() {}
};
