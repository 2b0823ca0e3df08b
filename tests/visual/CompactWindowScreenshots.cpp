// Shows the compact window with the main window's controller (on a stub engine, in a scratch home) on a real X
// screen, empty and with a running download, light and dark, and writes compact-window-<case>.png into the
// folder given as the only argument, for a person to look at. A window that never shows makes the exit status
// non-zero.

#include "LaunchedKavo.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/MainWindow/CompactWindowController.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

void grab(QWidget& window, const QString& folder, const char* name)
{
    TestSupport::runLoopFor(std::chrono::milliseconds(300));
    // A margin of the desktop around it shows its rounded corners.
    Screenshots::save(Screenshots::grabFromScreen(window, 8), folder, QString("compact-window-") + name);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<QString> folder = Screenshots::outputFolder(argc, argv);
    if (!folder)
        return 2;
    const Screenshots::ScratchHome home;
    QApplication application(argc, argv);

    Screenshots::LaunchedKavo kavo;
    if (!kavo.launch())
        return 1;
    AppDelegate& delegate = kavo.delegate();
    WindowSwitcher& switcher = kavo.controller().commands()->switcher();
    switcher.showCompactWindow();
    QWidget& window = *switcher.compactWindowController()->window();
    window.move(60, 60);
    Screenshots::waitUntilShown(window, "compact");
    grab(window, *folder, "empty");

    const std::optional<uint32_t> uid =
        delegate.addTaskNOWindows({{"url", std::string("http://127.0.0.1/ubuntu-24.04-desktop-amd64.iso")}});
    const auto task = uid ? std::dynamic_pointer_cast<RVUrl>(delegate.tasker()->taskWithUID(*uid)) : nullptr;
    if (!task)
        return 1;
    task->setStateValue(TaskState::downloading);
    task->setFileSizeValue(5'900'000'000);
    task->setLoadedSizeValue(2'360'000'000);
    switcher.compactWindowController()->initView();
    grab(window, *folder, "running-light");
    application.setPalette(Appearance::darkPalette());
    grab(window, *folder, "running-dark");
    application.setPalette(Appearance::lightPalette());
    std::printf("compact window screenshots in %s\n", qPrintable(*folder));
    delegate.requestQuit(false);
    return Screenshots::exitStatus();
}
