// Shows the main window with its controller (on a stub engine, in a scratch home) on a real X screen, empty and
// with downloads, light and dark, and writes main-window-<case>.png into the folder given as the only argument,
// for a person to look at. Checks that the URL field sits centred in the title bar; a failure makes the exit
// status non-zero.

#include "LaunchedKavo.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/KavoMainWindow.h"

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

void grab(KavoMainWindow& window, const QString& folder, const char* name)
{
    TestSupport::runLoopFor(std::chrono::milliseconds(300));
    Screenshots::save(Screenshots::grabFromScreen(window), folder, QString("main-window-") + name);
    const QRect url = window.urlView()->geometry();
    if (std::abs(2 * url.x() + url.width() - window.width()) > 2 || url.bottom() >= window.titleBarView()->height())
        Screenshots::fail(name, "the URL field is not centred in the title bar");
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
    KavoMainWindow& window = *kavo.controller().window();
    window.setGeometry(60, 60, 900, 520);
    window.show();
    Screenshots::waitUntilShown(window, "main");
    grab(window, *folder, "empty");

    for (const char* name : {"clip.mp4", "archive.zip", "notes.pdf"})
        delegate.addTaskNOWindows({{"url", std::string("http://127.0.0.1/") + name}});
    delegate.applyFilter();
    if (delegate.rvVisibleTasks().size() != 3)
        Screenshots::fail("tasks", "the downloads are not listed");
    grab(window, *folder, "tasks-light");
    application.setPalette(Appearance::darkPalette());
    grab(window, *folder, "tasks-dark");
    application.setPalette(Appearance::lightPalette());
    window.resize(640, 420);
    grab(window, *folder, "narrow");
    window.searchText()->setText("arch");
    delegate.searchAction();
    grab(window, *folder, "searched");
    window.searchText()->clear();
    delegate.searchAction();
    grab(window, *folder, "searchcleared");
    std::printf("main window screenshots in %s\n", qPrintable(*folder));
    delegate.requestQuit(false);
    return Screenshots::exitStatus();
}
