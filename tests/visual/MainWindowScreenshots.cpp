// Shows the main window with its controller (on a stub engine, in a scratch home) on a real X screen, built in
// the dark look from the start and then switched to the light one: empty and with downloads, every menu opened,
// the search field shown. Writes main-window-<case>.png into the folder given as the only argument, for a person
// to look at. Checks that the URL field sits centred in the title bar and that each menu opens; a failure makes
// the exit status non-zero.

#include "App/TaskList/VisibleTasks.h"
#include "LaunchedKavo.h"
#include "ScreenshotProgram.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/CheckBoxEdgeStyle.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/Controls/TextFields.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "UI/MainWindow/MainMenus.h"
#include "UI/MainWindow/MainWindowCommands.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

void grab(KavoMainWindow& window, const QString& folder, const QString& name)
{
    TestSupport::runLoopFor(std::chrono::milliseconds(300));
    Screenshots::save(Screenshots::grabFromScreen(window), folder, "main-window-" + name);
    const QRect url = window.urlView()->geometry();
    if (std::abs(2 * url.x() + url.width() - window.width()) > 2 || url.bottom() >= window.titleBarView()->height())
        Screenshots::fail(name, "the URL field is not centred in the title bar");
}

// Opens the menu over the window as a click would, and saves what the screen shows of it.
void grabMenu(QMenu& menu, KavoMainWindow& window, const QString& folder, const QString& name)
{
    const QString shot = "main-window-menu-" + name;
    menu.popup(window.mapToGlobal(QPoint(40, 60)));
    if (!TestSupport::runLoopUntil([&] { return menu.isVisible() && !menu.actions().isEmpty(); },
                                   std::chrono::seconds(3)))
        Screenshots::fail(shot, "the menu never opened");
    TestSupport::runLoopFor(std::chrono::milliseconds(200));
    Screenshots::save(Screenshots::grabFromScreen(menu), folder, shot);
    menu.hide();
    TestSupport::runLoopFor(std::chrono::milliseconds(100));
}

// Every menu a person can open from the main window.
std::vector<std::pair<QString, QMenu*>> everyMenu(KavoMainWindowController& controller)
{
    MainMenus& menus = controller.commands()->menus();
    return {
        {"file", &menus.fileMenu()},
        {"edit", &menus.editMenu()},
        {"view", &menus.viewMenu()},
        {"sort", &menus.sortMenu()},
        {"transfers", &menus.transfersMenu()},
        {"speed-limit", &menus.speedLimitMenu()},
        {"task-speed-limit", &menus.taskSpeedLimitMenu()},
        {"window", &menus.windowMenu()},
        {"help", &menus.helpMenu()},
        {"task-context", &menus.taskContextMenu()},
        {"list-context", &menus.listContextMenu()},
        {"filter", controller.window()->filterMenu()},
        {"speed-button", controller.speedLimitMenu()},
    };
}

void grabLook(KavoMainWindowController& controller, const QString& folder, const QString& look)
{
    KavoMainWindow& window = *controller.window();
    grab(window, folder, "tasks-" + look);
    for (const auto& [name, menu] : everyMenu(controller))
        grabMenu(*menu, window, folder, name + "-" + look);
    controller.showSearchField();
    window.urlTextControl()->setText("https://example.org/a/long/address/of/a/file.iso");
    grab(window, folder, "search-shown-" + look);
    window.urlTextControl()->clear();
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
    // Every window is built dark: the look a person who starts Kavo in a dark desktop sees.
    application.setPalette(Appearance::darkPalette());

    Screenshots::LaunchedKavo kavo;
    if (!kavo.launch())
        return 1;
    AppDelegate& delegate = kavo.delegate();
    KavoMainWindow& window = *kavo.controller().window();
    window.setGeometry(60, 60, 900, 520);
    window.show();
    Screenshots::waitUntilShown(window, "main");
    grab(window, *folder, "empty-dark");

    for (const char* name : {"clip.mp4", "archive.zip", "notes.pdf"})
        kavo.intake().addTaskNOWindows({{"url", std::string("http://127.0.0.1/") + name}});
    delegate.visibleTasks().applyFilter();
    if (delegate.visibleTasks().rvVisibleTasks().size() != 3)
        Screenshots::fail("tasks", "the downloads are not listed");
    grabLook(kavo.controller(), *folder, "dark");
    application.setPalette(Appearance::lightPalette());
    grabLook(kavo.controller(), *folder, "light");

    window.resize(640, 420);
    grab(window, *folder, "narrow");
    window.searchText()->setText("arch");
    delegate.visibleTasks().searchAction();
    grab(window, *folder, "searched");
    window.searchText()->clear();
    delegate.visibleTasks().searchAction();
    grab(window, *folder, "searchcleared");
    std::printf("main window screenshots in %s\n", qPrintable(*folder));
    delegate.requestQuit(false);
    return Screenshots::exitStatus();
}
