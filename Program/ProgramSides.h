#pragma once
// What the program makes before the application and puts into its outside world: the credential side, the
// new-download dialog, the URL and FTP lists with the adding progress, the preferences window, the desktop's
// sides and, on a platform with a screen, the alert presenter. Whatever needs the main window finds it in `slot`
// at each call, so none of them holds the windows made after the application.

#include <memory>

class MainWindowSlot;
struct AppEnvironment;

void giveProgramSides(AppEnvironment& environment, const std::shared_ptr<MainWindowSlot>& slot);
