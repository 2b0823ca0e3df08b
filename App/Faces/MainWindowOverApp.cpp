// The main window's own face over the application: quitting, the desktop's badge, the dialogs' sides, the speed
// control and the statistics.
#include "App/AppDelegate.h"
#include "App/Faces/WindowFaces.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/DesktopSide.h"
#include "App/Seams/NewTaskDialogSide.h"

namespace {

class MainWindowOverApp : public MainWindowFace {
public:
    explicit MainWindowOverApp(AppDelegate& app) : _app(app) {}

    bool isTerminateApp() const override { return _app.isTerminateApp(); }
    void terminate() override { _app.terminate(); }
    void clearBadge() override { _app.desktop().clearBadge(); }
    bool isNewTaskWindowOpen() const override { return _app.newTaskDialog().isOpenNewTaskWindow(); }
    void showPasswordManager() override { _app.credentials().PasswordManagerAction(); }
    SpeedControl& speed() const override { return _app.speed(); }
    UsageStatistics& statistics() const override { return _app.statistics(); }

private:
    AppDelegate& _app;
};

} // namespace

std::unique_ptr<MainWindowFace> mainWindowFaceOf(AppDelegate& app)
{
    return std::make_unique<MainWindowOverApp>(app);
}
