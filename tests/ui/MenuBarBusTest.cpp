// The menu bar as a global-menu desktop sees it: the window registered with the AppMenu registrar on a private
// session bus, its menus opened, read and closed over com.canonical.dbusmenu. The X11 platform on an Xvfb of the
// test's own; the test runs in its own process, since the display and the bus are chosen once.

#include "UI/Controls/Localized.h"
#include "UI/MainWindow/MainMenus.h"
#include "support/PrivateBus.h"
#include "support/ui/DesktopBusFakes.h"
#include "support/ui/DesktopShell.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QDateTime>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCall>
#include <QtWidgets/QMenu>
#include <QtWidgets/QVBoxLayout>

#include <cstdlib>

using namespace UiTest;

namespace {

class MenuBarBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance())
            GTEST_SKIP() << "needs a process of its own: the display and the bus are chosen before the application";
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("DISPLAY", display.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        registrar.moveToThread(&registrarThread);
        registrarThread.start();
        // Registered before the application asks whether global menus exist.
        registrarBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("registrar")));
        ASSERT_TRUE(registrarBus->registerObject(QStringLiteral("/com/canonical/AppMenu/Registrar"), &registrar,
                                                 QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(registrarBus->registerService(QStringLiteral("com.canonical.AppMenu.Registrar")));
        application();
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), QStringLiteral("shell")));
    }

    void TearDown() override
    {
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("shell"));
        registrarBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("registrar"));
        registrarThread.quit();
        registrarThread.wait();
    }

    QDBusMessage callMenu(const QString& method, const QVariantList& arguments)
    {
        const auto [service, path] = registrar.lastMenu();
        QDBusMessage call =
            QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        QDBusPendingCall pending = client->asyncCall(call, 5000);
        waitUntil([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }

    MenuEntry layout(int id)
    {
        const QDBusMessage reply = callMenu(QStringLiteral("GetLayout"), {id, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().size() < 2)
            return {};
        return readEntry(reply.arguments().at(1).value<QDBusArgument>());
    }

    void event(int id, const char* name)
    {
        const QDBusMessage reply =
            callMenu(QStringLiteral("Event"), {id, QLatin1String(name), QVariant::fromValue(QDBusVariant(0)),
                                               uint(QDateTime::currentSecsSinceEpoch())});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // The items of the menu with that label: E enabled, D disabled, H hidden; in menu order, separators left out.
    static std::string states(const MenuEntry& menu)
    {
        std::string letters;
        for (const MenuEntry& entry : menu.children) {
            if (entry.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator"))
                continue;
            const bool visible = entry.properties.value(QStringLiteral("visible"), true).toBool();
            const bool enabled = entry.properties.value(QStringLiteral("enabled"), true).toBool();
            letters += !visible ? 'H' : enabled ? 'E' : 'D';
        }
        return letters;
    }

    PrivateDisplay display;
    TestSupport::PrivateBus bus{"kavo-appmenu"};
    QThread registrarThread;
    FakeAppMenuRegistrar registrar;
    std::unique_ptr<QDBusConnection> registrarBus;
    std::unique_ptr<QDBusConnection> client;
};

TEST_F(MenuBarBusTest, DesktopOpensTheFileMenuWithItsStatesAndGetsItWholeAfterClosingIt)
{
    // No task, the task view, no window to tick.
    struct : MainMenusSource {
        std::vector<uint32_t> selectedTasksUids() const override { return {}; }
        RVTask::Ptr taskWithUID(uint32_t) const override { return nullptr; }
        int currentViewMode() const override { return 0; }
        std::vector<QUrl> quickLookItems() const override { return {}; }
    } source;
    MainMenus menus(source);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setMenuBar(&menus.menuBar());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !registrar.lastMenu().second.isEmpty(); }, 5000));

    const MenuEntry bar = layout(0);
    const MenuEntry* file = bar.child(Localized::text("menuFile"));
    ASSERT_TRUE(file);
    callMenu(QStringLiteral("AboutToShow"), {file->id});
    // New task, edit, delete, delete with files, reveal, preview, (uninstall hidden), close, quit.
    EXPECT_EQ(states(layout(file->id)), "EDDDDDHED");
    event(file->id, "closed");
    waitUntil([&] { return states(layout(file->id)) == "EEEEEEHEE"; }, 2000);
    EXPECT_EQ(states(layout(file->id)), "EEEEEEHEE");
}

} // namespace
