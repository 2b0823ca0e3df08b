#pragma once
// What the controller asks of the preferences window. Until it exists every call does nothing.

// Main thread only.
class PreferencesSide {
public:
    virtual ~PreferencesSide() = default;

    // The browser plug-in switch, when the window is open.
    virtual void setBtnPluginState(int state) { (void)state; }
};
