#pragma once
// The preferences window on the application, once it exists: what the window asks is taken from the application
// at each opening, what it tells is connected once; each opening's window is relayed through the same side. Both
// last until `context` ends (the windows, which end before the intake and the application).

class AppDelegate;
class PreferencesWindowSide;
class QObject;

void attachPreferences(PreferencesWindowSide& window, AppDelegate& app, const QObject& context);
