// Shows the compact window with the main window's controller (on a stub engine, in a scratch home) on a real X
// screen, empty and with a running download, light and dark, and writes compact-window-<case>.png into the
// folder given as the only argument, for a person to look at. A window that never shows makes the exit status
// non-zero.

#include "App/AppDelegate.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "UI/Controls/Appearance.h"
#include "UI/MainWindow/CompactWindowController.h"
#include "UI/MainWindow/MainWindowCommands.h"
#include "UI/MainWindow/MainWindowController.h"
#include "app/FakeEngine.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        settle(10);
    return done();
}

int failures = 0;

void fail(const char* shot, const char* why)
{
    std::fprintf(stderr, "%s: %s\n", shot, why);
    ++failures;
}

void grab(QWidget& window, const QString& folder, const char* name)
{
    settle(300);
    // A margin of the desktop around it shows its rounded corners.
    const QRect area = window.geometry().adjusted(-8, -8, 8, 8);
    const QImage image = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    if (!image.save(folder + "/compact-window-" + name + ".png"))
        fail(name, "could not write the PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    setenv("HOME", root.constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/.local/share").constData(), 1);
    setenv("XDG_STATE_HOME", (root + "/.local/state").constData(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").constData(), 1);
    QApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    auto controller = std::make_shared<KavoMainWindowController>();
    AppEnvironment environment;
    environment.engine = std::make_shared<AppTests::FakeEngine>();
    environment.windows = controller;
    AppDelegate delegate(std::move(environment));
    controller->setDelegate(&delegate);
    if (!delegate.launch())
        return 1;
    WindowSwitcher& switcher = controller->commands()->switcher();
    switcher.showCompactWindow();
    QWidget& window = *switcher.compactWindowController()->window();
    window.move(60, 60);
    if (!waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
        fail("compact", "the window never showed");
    grab(window, folder, "empty");

    const std::optional<uint32_t> uid =
        delegate.addTaskNOWindows({{"url", std::string("http://127.0.0.1/ubuntu-24.04-desktop-amd64.iso")}});
    const auto task = uid ? std::dynamic_pointer_cast<RVUrl>(delegate.tasker()->taskWithUID(*uid)) : nullptr;
    if (!task)
        return 1;
    task->setStateValue(TaskState::downloading);
    task->setFileSizeValue(5'900'000'000);
    task->setLoadedSizeValue(2'360'000'000);
    switcher.compactWindowController()->initView();
    grab(window, folder, "running-light");
    application.setPalette(Appearance::darkPalette());
    grab(window, folder, "running-dark");
    application.setPalette(Appearance::lightPalette());
    std::printf("compact window screenshots in %s\n", qPrintable(folder));
    delegate.requestQuit(false);
    return failures ? 1 : 0;
}
