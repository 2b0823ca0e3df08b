#pragma once
// The controller's side of the preferences window: made on demand with its frame restored (else centred),
// brought forward, closed by its usual path when the program quits, and dropped after each close so that the next
// opening loads the settings afresh. Every window's events come out of the side's signals, so whoever listens
// connects once. Main thread only.

#include "App/Seams/PreferencesSide.h"
#include "UI/Preferences/PreferencesEvents.h"
#include "UI/Preferences/PreferencesSeams.h"

#include <memory>

class KavoPreferencesController;
class QWidget;

class PreferencesWindowSide : public PreferencesEvents, public PreferencesSide {
public:
    PreferencesWindowSide();
    ~PreferencesWindowSide() override;

    // Makes the window when there is none, over what the opener gives it to ask (the controller's services as they
    // are at this opening), and brings it forward.
    void showPrefsWindow(PreferencesSeams seams);
    // The open window; null when none is shown.
    QWidget* openWindow() const;
    KavoPreferencesController* controller() const { return _controller.get(); }

    void setBtnPluginState(int state) override;
    void closePrefsWindow() override;
    void releasePrefsWindow() override;

private:
    std::unique_ptr<KavoPreferencesController> _controller;
};
