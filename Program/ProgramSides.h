#pragma once
// What the program makes before the application, over its main window, and puts into its outside world: the
// credential side, the new-download dialog, the URL and FTP lists with the adding progress, the preferences window,
// the desktop's sides and, on a platform with a screen, the alert presenter. The main window is made first, with
// nothing in it, and outlives the application, which holds the desktop's sides over it.
//
// The dialogs are the program's: the application reaches them through its sides without keeping them, and they
// end with the windows (makeMainWindow takes them), before the intake and the application.

#include <QtCore/QObject>

#include <memory>

class IntakeCredentials;
class IntakeListDialogs;
class KavoMainWindow;
class KavoNewEditTask;
class PreferencesWindowSide;
struct AppEnvironment;

struct ProgramDialogs : QObject {
    explicit ProgramDialogs(KavoMainWindow& mainWindow);
    ~ProgramDialogs() override;

    // The window they sit over, which outlives them.
    KavoMainWindow& mainWindow;

    // The new-download dialog shares the credential side, so both are held the same way.
    std::shared_ptr<IntakeCredentials> credentials;
    std::shared_ptr<KavoNewEditTask> newTask;
    std::shared_ptr<IntakeListDialogs> lists;
    std::shared_ptr<PreferencesWindowSide> preferences;
};

std::unique_ptr<ProgramDialogs> giveProgramSides(AppEnvironment& environment, KavoMainWindow& mainWindow);
