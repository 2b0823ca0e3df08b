// The tray as a desktop shell sees it: a StatusNotifierItem registered with the watcher on a private session
// bus, its menu read and clicked over com.canonical.dbusmenu. The X11 platform on an Xvfb of the test's own
// (the offscreen platform has no tray). Each test runs in its own process: the application's display and
// session bus are chosen once.

#include "Platform/UserDefaults.h"
#include "UI/Controls/Localized.h"
#include "UI/MainWindow/DockTile.h"
#include "support/PrivateBus.h"
#include "support/ui/DesktopShell.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>

#include <cstdlib>
#include <map>
#include <mutex>

using namespace UiTest;

namespace {

// A watcher that reports a host, so that applications export their tray icons, and keeps what registered.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        std::lock_guard lock(_mutex);
        return _items;
    }
public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        std::lock_guard lock(_mutex);
        // A service name or an object path on the caller's connection.
        _items << (service.startsWith(u'/') ? message.service() : service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable std::mutex _mutex;
    QStringList _items;
};

class TrayBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CTest runs each test alone; within a whole-program run another test chose the platform already.
        if (QCoreApplication::instance())
            GTEST_SKIP() << "needs a process of its own: the display and the bus are chosen before the application";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("DISPLAY", display.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        application();
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey("SpeedLimitType");
        watcher.moveToThread(&watcherThread);
        watcherThread.start();
        watcherBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("watcher")));
        ASSERT_TRUE(watcherBus->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(watcherBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("shell")));
    }

    void TearDown() override
    {
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
        watcherBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
        watcherThread.quit();
        watcherThread.wait();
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

    PrivateDisplay display;
    TestSupport::PrivateBus bus{"kavo-tray"};
    QThread watcherThread;
    FakeStatusNotifierWatcher watcher;
    std::unique_ptr<QDBusConnection> watcherBus;
    std::unique_ptr<QDBusConnection> client;
    QString service;
};

TEST_F(TrayBusTest, ShellReadsTheRebuiltMenuAndItsTicksAndClicksAnItem)
{
    std::vector<std::string> calls;
    DockTile::Seams seams;
    seams.isExistAgent = [] { return false; };
    seams.allTasks = [] { return std::vector<RVTask::Ptr>{}; };
    seams.limitSpeed = [&] {
        calls.push_back("limitSpeed");
        // As the controller does: the mode is stored.
        Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value(int64_t(1)), "SpeedLimitType");
    };
    DockTile tile(seams);
    QImage icon(22, 22, QImage::Format_ARGB32);
    icon.fill(Qt::darkGreen);
    tile.setApplicationIconImage(icon);
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    tile.trayIcon().show();
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().isEmpty(); }, 5000));
    service = watcher.items().front();

    MenuEntry menu = openedLayout();
    EXPECT_EQ(menu.labels(), QStringList({Localized::text("menuNewTask"), "-", Localized::text("menuLastTasks"),
                                          Localized::text("menuTransfersSpeedlimit"), "-",
                                          Localized::text("menuStartAll"), Localized::text("menuStopAll")}));
    const MenuEntry* speed = menu.child(Localized::text("menuTransfersSpeedlimit"));
    ASSERT_TRUE(speed);
    const MenuEntry* none = speed->child(Localized::text("menuTransfersSpeedlimitNone"));
    const MenuEntry* manual = speed->child(Localized::text("menuTransfersSpeedlimitManual"));
    ASSERT_TRUE(none && manual);
    EXPECT_TRUE(none->ticked());
    EXPECT_FALSE(manual->ticked());

    const QDBusMessage clicked =
        callMenu(QStringLiteral("Event"), {manual->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                                           uint(QDateTime::currentSecsSinceEpoch())});
    EXPECT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    waitUntil([&] { return !calls.empty(); }, 2000);
    EXPECT_EQ(calls, std::vector<std::string>{"limitSpeed"});

    menu = openedLayout();
    speed = menu.child(Localized::text("menuTransfersSpeedlimit"));
    ASSERT_TRUE(speed);
    EXPECT_FALSE(speed->child(Localized::text("menuTransfersSpeedlimitNone"))->ticked());
    EXPECT_TRUE(speed->child(Localized::text("menuTransfersSpeedlimitManual"))->ticked());
}

} // namespace

#include "TrayBusTest.moc"
