#pragma once
// The preferences window on the application, once it exists: what the window asks is taken from the application
// at each opening, what it tells is connected once; each opening's window is relayed through the same side.

class AppDelegate;
class PreferencesWindowSide;
class UrlIntake;

void attachPreferences(PreferencesWindowSide& window, AppDelegate& app, UrlIntake& intake);
