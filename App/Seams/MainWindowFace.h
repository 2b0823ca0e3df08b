#pragma once
// What the main window itself asks of the controller, beside its list, tags and address field: quitting, the
// launcher's badge, the speed button, the dialogs it defers to and the usage it reports. Main thread only.

class SpeedControl;
class UsageStatistics;

class MainWindowFace {
public:
    virtual ~MainWindowFace() = default;

    virtual bool isTerminateApp() const = 0;
    virtual void terminate() = 0;
    // The window came forward: the launcher's count of finished downloads clears.
    virtual void clearBadge() = 0;
    virtual bool isNewTaskWindowOpen() const = 0;
    virtual void showPasswordManager() = 0;
    virtual SpeedControl& speed() const = 0;
    virtual UsageStatistics& statistics() const = 0;
};
