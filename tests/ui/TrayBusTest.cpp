// The tray as a desktop shell sees it: a StatusNotifierItem registered with the watcher on a private session
// bus, its menu read and clicked over com.canonical.dbusmenu, alone and as the main window's commands make it
// over the controller. The X11 platform on an Xvfb of the test's own (the offscreen platform has no tray). Each
// test runs in its own process: the application's display and session bus are chosen once.

#include "MainWindowFixture.h"
#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoTitleBarView.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TitleBarButton.h"
#include "UI/MainWindow/DockTile.h"
#include "UI/MainWindow/KavoMainWindow.h"
#include "support/DefaultBuses.h"
#include "support/PrivateBus.h"
#include "support/ui/DesktopBusFakes.h"
#include "support/ui/DesktopShell.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <cstdlib>
#include <map>

using namespace UiTest;

namespace {

// An X server and a session bus of the test's own, for the application about to be made: a process whose
// application exists chose them already (CTest runs each test alone; a whole-program run does not).
struct PrivateDesktop {
    PrivateDesktop()
    {
        if (!alone)
            return;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("DISPLAY", display.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    static constexpr const char* notAlone =
        "needs a process of its own: the display and the bus are chosen before the application";

    const bool alone = QCoreApplication::instance() == nullptr;
    PrivateDisplay display;
    TestSupport::PrivateBus bus{"kavo-tray"};
};

// The desktop shell, once the application exists: the watcher that takes tray icons and the connection that
// reads and clicks their menus.
class TrayShell {
public:
    explicit TrayShell(const std::string& busAddress)
    {
        watcher.moveToThread(&watcherThread);
        watcherThread.start();
        watcherBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("watcher")));
        EXPECT_TRUE(watcherBus->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        EXPECT_TRUE(watcherBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("shell")));
    }

    ~TrayShell()
    {
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
        watcherBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        watcherThread.quit();
        watcherThread.wait();
    }

    // Waits for the first tray icon to register and reads its menu from then on.
    bool findItem()
    {
        if (!waitUntil([&] { return !watcher.items().isEmpty(); }, 5000))
            return false;
        service = watcher.items().front();
        return true;
    }

    // Calls the tray's menu while the main loop runs, since the menu answers from the main thread.
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/MenuBar"),
                                                           QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        QDBusPendingCall pending = client->asyncCall(call, 5000);
        waitUntil([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }

    // Opens the menu as a shell does, then reads its whole layout.
    MenuEntry openedLayout()
    {
        callMenu(QStringLiteral("AboutToShow"), {0});
        const QDBusMessage reply = callMenu(QStringLiteral("GetLayout"), {0, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().size() < 2)
            return {};
        return readEntry(reply.arguments().at(1).value<QDBusArgument>());
    }

    QDBusMessage click(const MenuEntry& entry)
    {
        return callMenu(QStringLiteral("Event"),
                        {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                         uint(QDateTime::currentSecsSinceEpoch())});
    }

    // The speed item of that key in the opened menu; null when missing.
    static const MenuEntry* speedItem(const MenuEntry& menu, const char* key)
    {
        const MenuEntry* speed = menu.child(Localized::text("menuTransfersSpeedlimit"));
        return speed ? speed->child(Localized::text(key)) : nullptr;
    }

    QThread watcherThread;
    FakeStatusNotifierWatcher watcher;
    std::unique_ptr<QDBusConnection> watcherBus;
    std::unique_ptr<QDBusConnection> client;
    QString service;
};

class TrayBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!desktop.alone)
            GTEST_SKIP() << PrivateDesktop::notAlone;
        application();
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey("SpeedLimitType");
        shell = std::make_unique<TrayShell>(desktop.bus.address());
    }

    PrivateDesktop desktop;
    std::unique_ptr<TrayShell> shell;
};

TEST_F(TrayBusTest, ShellReadsTheRebuiltMenuAndItsTicksAndClicksAnItem)
{
    std::vector<std::string> calls;
    DockTile::Seams seams;
    seams.isExistAgent = [] { return false; };
    seams.allTasks = [] { return std::vector<RVTask::Ptr>{}; };
    // The main window's item the tray triggers.
    QAction limitSpeed;
    QObject::connect(&limitSpeed, &QAction::triggered, [&] {
        calls.push_back("limitSpeed");
        // As the controller does: the mode is stored.
        Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value(int64_t(1)), "SpeedLimitType");
    });
    seams.limitSpeed = &limitSpeed;
    DockTile tile(seams);
    QImage icon(22, 22, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    tile.setApplicationIconImage(icon);
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    tile.trayIcon().show();
    ASSERT_TRUE(shell->findItem());

    MenuEntry menu = shell->openedLayout();
    EXPECT_EQ(menu.labels(), QStringList({Localized::text("menuNewTask"), "-", Localized::text("menuLastTasks"),
                                          Localized::text("menuTransfersSpeedlimit"), "-",
                                          Localized::text("menuStartAll"), Localized::text("menuStopAll"), "-",
                                          Localized::text("menuShowKavo"), Localized::text("menuQuit")}));
    const MenuEntry* none = TrayShell::speedItem(menu, "menuTransfersSpeedlimitNone");
    const MenuEntry* manual = TrayShell::speedItem(menu, "menuTransfersSpeedlimitManual");
    ASSERT_TRUE(none && manual);
    EXPECT_TRUE(none->ticked());
    EXPECT_FALSE(manual->ticked());

    const QDBusMessage clicked = shell->click(*manual);
    EXPECT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    waitUntil([&] { return !calls.empty(); }, 2000);
    EXPECT_EQ(calls, std::vector<std::string>{"limitSpeed"});

    menu = shell->openedLayout();
    ASSERT_TRUE(TrayShell::speedItem(menu, "menuTransfersSpeedlimitNone"));
    EXPECT_FALSE(TrayShell::speedItem(menu, "menuTransfersSpeedlimitNone")->ticked());
    EXPECT_TRUE(TrayShell::speedItem(menu, "menuTransfersSpeedlimitManual")->ticked());
}

// The desktop comes first: the controller's fixture makes the application.
class ControllerTrayBusTest : private PrivateDesktop, public MainWindowTests::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!alone)
            GTEST_SKIP() << PrivateDesktop::notAlone;
        // The controller's fixture made the program's session bus, the process's private one.
        shell = std::make_unique<TrayShell>(TestSupport::DefaultBuses::shared().sessionAddress());
    }
    void TearDown() override { shell.reset(); }

    std::unique_ptr<TrayShell> shell;
};

// The tray the main window's commands make answers with the controller's own actions.
TEST_F(ControllerTrayBusTest, AManualSpeedClickedInTheTrayIsTheControllersModeAtTheNextOpening)
{
    launchWithWindow();
    ASSERT_TRUE(shell->findItem());
    MenuEntry menu = shell->openedLayout();
    const MenuEntry* manual = TrayShell::speedItem(menu, "menuTransfersSpeedlimitManual");
    ASSERT_TRUE(manual);
    EXPECT_FALSE(manual->ticked());
    EXPECT_EQ(shell->click(*manual).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([] { return defaults().integerForKey("SpeedLimitType") == 1; }, 2000));
    menu = shell->openedLayout();
    ASSERT_TRUE(TrayShell::speedItem(menu, "menuTransfersSpeedlimitManual"));
    EXPECT_TRUE(TrayShell::speedItem(menu, "menuTransfersSpeedlimitManual")->ticked());
}

// With a tray host the close button hides the window; the tray's items bring it back and quit.
TEST_F(ControllerTrayBusTest, TheTraysShowBringsBackTheClosedWindowAndItsQuitQuits)
{
    launchWithWindow();
    ASSERT_TRUE(UiTest::showActive(window()));
    ASSERT_TRUE(shell->findItem());
    window()->titleBarView()->btnClose()->click();
    EXPECT_TRUE(waitUntil([&] { return !window()->isVisible(); }, 2000));

    MenuEntry menu = shell->openedLayout();
    const MenuEntry* show = menu.child(Localized::text("menuShowKavo"));
    ASSERT_TRUE(show);
    EXPECT_EQ(shell->click(*show).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return window()->isVisible(); }, 2000));

    menu = shell->openedLayout();
    const MenuEntry* quit = menu.child(Localized::text("menuQuit"));
    ASSERT_TRUE(quit);
    EXPECT_EQ(shell->click(*quit).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(waitUntil([&] { return face().isTerminateApp(); }, 2000));
    EXPECT_EQ(exitStatus(), 0);
}

} // namespace
