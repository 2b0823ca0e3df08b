#pragma once
// The program Kavo: the log file, the controller on the real engine, the quit signals and the main loop.

#include <functional>
#include <memory>

class AppDelegate;
class QCoreApplication;
class QObject;
class UrlIntake;
struct AppEnvironment;

// What a program with windows makes before the controller, over its outside world.
struct ProgramSides {
    // Ends after the controller: the main window, which what the controller holds sits over.
    std::unique_ptr<QObject> lasting;
    // The windows take them, and end them before the intake and the controller.
    std::unique_ptr<QObject> dialogs;
};

// What a program with windows adds to the controller; each part may be left empty.
struct ProgramWindows {
    // The application object; a plain QCoreApplication when empty. `argc` and `argv` outlive it.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> makeApplication;
    // Puts the dialogs, the desktop's sides and the prompt into the controller's outside world, before the
    // controller is made.
    std::function<ProgramSides(AppEnvironment& environment)> makeSides;
    // The windows, made over the controller, its intake and the dialogs `makeSides` made once the controller and
    // its intake exist, before the controller launches; they end, with the dialogs, before the intake and the
    // controller do.
    std::function<std::unique_ptr<QObject>(AppDelegate& delegate, UrlIntake& intake, std::unique_ptr<QObject> dialogs)>
        makeWindows;
    // The clipboard's text, for `Kavo --service`; empty when there is none or no window system.
    std::function<std::string()> clipboardText;
};

// The process's exit status: 0, or non-zero when another Kavo holds the folders or quitting lost changes.
int kavoMain(int argc, char** argv, const ProgramWindows& windows = {});

// What SIGTERM and SIGINT do: the quit path that cannot be cancelled, then the end of the main loop (and of any loop
// a window runs over it) with the controller's exit status.
void quitOnSignal(AppDelegate& delegate, int signal);
