// Shows the main window with its controller (on a stub engine, in a scratch home) on a real X screen, empty and
// with downloads, light and dark, and writes main-window-<case>.png into the folder given as the only argument,
// for a person to look at. Checks that the URL field sits centred in the title bar; a failure makes the exit
// status non-zero.

#include "App/AppDelegate.h"
#include "UI/Controls/Appearance.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/RVSearchField.h"
#include "UI/MainWindow/KavoMainWindow.h"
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

void fail(const char* shot, const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", shot, qPrintable(why));
    ++failures;
}

void grab(KavoMainWindow& window, const QString& folder, const char* name)
{
    settle(300);
    const QImage image =
        window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height()).toImage();
    if (!image.save(folder + "/main-window-" + name + ".png"))
        fail(name, "could not write the PNG");
    const QRect url = window.urlView()->geometry();
    if (std::abs(2 * url.x() + url.width() - window.width()) > 2 || url.bottom() >= window.titleBarView()->height())
        fail(name, "the URL field is not centred in the title bar");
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
    KavoMainWindow& window = *controller->window();
    window.setGeometry(60, 60, 900, 520);
    window.show();
    if (!waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
        fail("main", "the window never showed");
    grab(window, folder, "empty");

    for (const char* name : {"clip.mp4", "archive.zip", "notes.pdf"})
        delegate.addTaskNOWindows({{"url", std::string("http://127.0.0.1/") + name}});
    delegate.applyFilter();
    if (delegate.rvVisibleTasks().size() != 3)
        fail("tasks", "the downloads are not listed");
    grab(window, folder, "tasks-light");
    application.setPalette(Appearance::darkPalette());
    grab(window, folder, "tasks-dark");
    application.setPalette(Appearance::lightPalette());
    window.resize(640, 420);
    grab(window, folder, "narrow");
    window.searchText()->setText("arch");
    delegate.searchAction();
    grab(window, folder, "searched");
    window.searchText()->clear();
    delegate.searchAction();
    grab(window, folder, "searchcleared");
    std::printf("main window screenshots in %s\n", qPrintable(folder));
    delegate.requestQuit(false);
    return failures ? 1 : 0;
}
