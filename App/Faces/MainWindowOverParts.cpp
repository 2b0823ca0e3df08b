// The main window's own face over quitting, the desktop's badge, the dialogs' sides, the speed control and the
// statistics.
#include "App/Faces/WindowFaces.h"
#include "App/Seams/CredentialSide.h"
#include "App/Seams/DesktopSide.h"
#include "App/Seams/NewTaskDialogSide.h"

namespace {

// Holds nothing but the parts it was given, and each override hands its call to one of them.
class MainWindowOverParts : public MainWindowFace {
public:
    explicit MainWindowOverParts(MainWindowParts parts) : _parts(std::move(parts)) {}

    // Calls the std::function from the parts. Invoking an empty one throws std::bad_function_call,
    // so isTerminateApp and terminate must both be set before the first call.
    bool isTerminateApp() const override { return _parts.isTerminateApp(); }
    void terminate() override { _parts.terminate(); }
    void clearBadge() override { _parts.desktop.clearBadge(); }
    bool isNewTaskWindowOpen() const override { return _parts.newTaskDialog.isOpenNewTaskWindow(); }
    void showPasswordManager() override { _parts.credentials.PasswordManagerAction(); }
    // A const method can return a mutable reference here because constness of _parts does not
    // reach through its reference members.
    SpeedControl& speed() const override { return _parts.speed; }
    UsageStatistics& statistics() const override { return _parts.statistics; }

private:
    MainWindowParts _parts;
};

} // namespace

std::unique_ptr<MainWindowFace> mainWindowFaceOver(MainWindowParts parts)
{
    return std::make_unique<MainWindowOverParts>(std::move(parts));
}
