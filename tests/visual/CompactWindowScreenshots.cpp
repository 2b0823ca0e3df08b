// Shows the compact window with the main window's controller (on a stub engine, in a scratch home) on a real X
// screen, built in the dark look from the start and then switched to the light one: empty, with a running
// download, and with a long name over a long error line. Writes compact-window-<case>.png into the folder given
// as the only argument, for a person to look at. A window that never shows, or a long text drawn whole past the
// window's edge, makes the exit status non-zero.

#include "LaunchedKavo.h"
#include "Model/Records/KavoLogItem.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/ElidedLabel.h"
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
    CheckBoxEdgeStyle::install(application);
    application.setPalette(Appearance::darkPalette());

    Screenshots::LaunchedKavo kavo;
    if (!kavo.launch())
        return 1;
    AppDelegate& delegate = kavo.delegate();
    WindowSwitcher& switcher = kavo.controller().commands()->switcher();
    switcher.showCompactWindow();
    QWidget& window = *switcher.compactWindowController()->window();
    window.move(60, 60);
    Screenshots::waitUntilShown(window, "compact");
    grab(window, *folder, "empty-dark");

    const std::optional<uint32_t> uid =
        kavo.intake().addTaskNOWindows({{"url", std::string("http://127.0.0.1/ubuntu-24.04-desktop-amd64.iso")}});
    const auto task = uid ? std::dynamic_pointer_cast<RVUrl>(delegate.tasker()->taskWithUID(*uid)) : nullptr;
    if (!task)
        return 1;
    task->setStateValue(TaskState::downloading);
    task->setFileSizeValue(5'900'000'000);
    task->setLoadedSizeValue(2'360'000'000);
    auto& compact = static_cast<CompactWindowController&>(*switcher.compactWindowController());
    compact.initView();
    grab(window, *folder, "running-dark");

    const std::optional<uint32_t> failing = kavo.intake().addTaskNOWindows(
        {{"url",
          std::string("http://127.0.0.1/releases/a-rather-long-file-name-of-a-nightly-build-2026-12-14.tar.xz")}});
    const auto longTask = failing ? delegate.tasker()->taskWithUID(*failing) : nullptr;
    if (!longTask)
        return 1;
    longTask->setStateValue(TaskState::resumableError);
    // First in the list: the controller's own rebuilds, which may come at any moment, show the first task.
    longTask->setPriorityValue(0);
    task->setPriorityValue(1);
    longTask->addLogItem(
        KavoLogItem("Connection refused by the server after several attempts over a slow network", 0, false));
    compact.initView();
    grab(window, *folder, "long-texts-dark");
    for (const KavoElidedLabel* label : {compact.lblFileName(), compact.lblFileSize()})
        if (!label->isElided() || !label->shownText().endsWith(QChar(0x2026)))
            Screenshots::fail("long-texts", "a long text is not cut with an ellipsis: " + label->shownText());

    application.setPalette(Appearance::lightPalette());
    grab(window, *folder, "long-texts-light");
    longTask->setPriorityValue(2);
    compact.initView();
    grab(window, *folder, "running-light");
    std::printf("compact window screenshots in %s\n", qPrintable(*folder));
    delegate.requestQuit(false);
    return Screenshots::exitStatus();
}
