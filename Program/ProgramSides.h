#pragma once
// What the program makes before the application and puts into its outside world: the credential side, the
// new-download dialog, the URL and FTP lists with the adding progress, the preferences window, the desktop's
// sides and, on a platform with a screen, the alert presenter. Whatever needs the main window finds it in `slot`
// at each call, so none of them holds the windows made after the application.
//
// The dialogs are the program's: the application reaches them through its sides without keeping them, and they
// end with the windows (makeMainWindow takes them), before the intake and the application.

#include <QtCore/QObject>

#include <memory>

class IntakeCredentials;
class IntakeListDialogs;
class KavoNewEditTask;
class MainWindowSlot;
class PreferencesWindowSide;
struct AppEnvironment;

struct ProgramDialogs : QObject {
    ProgramDialogs();
    ~ProgramDialogs() override;

    // The new-download dialog shares the credential side, so both are held the same way.
    std::shared_ptr<IntakeCredentials> credentials;
    std::shared_ptr<KavoNewEditTask> newTask;
    std::shared_ptr<IntakeListDialogs> lists;
    std::shared_ptr<PreferencesWindowSide> preferences;
    // Where they and the desktop's sides find the main window; the windows made over the application fill it.
    std::shared_ptr<MainWindowSlot> slot;
};

std::unique_ptr<ProgramDialogs> giveProgramSides(AppEnvironment& environment, std::shared_ptr<MainWindowSlot> slot);
