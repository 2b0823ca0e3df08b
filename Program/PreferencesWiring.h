#pragma once
// The preferences window on the application, once it exists: what the window tells is connected once and relayed
// from each opening's window through the same side, until `context` ends (the windows, which end before the intake
// and the application); what it asks is taken from the application at each opening, by the windows that open it.

#include <functional>

class AppDelegate;
class PreferencesWindowSide;
class QObject;

void attachPreferences(PreferencesWindowSide& window, AppDelegate& app, const QObject& context);
// Opens the window over what the application gives at the time; `window` and `app` must outlive the opening.
std::function<void()> preferencesOpening(PreferencesWindowSide& window, AppDelegate& app);
