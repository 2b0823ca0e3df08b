#pragma once
// The desktop shell's side of the session bus, as a person's desktop runs it: a tray host (the
// StatusNotifierWatcher) and a global-menu registrar, each answering on a thread of its own, and a connection
// that opens, reads and clicks the program's menus over com.canonical.dbusmenu. Registered before the program
// starts, so that it exports its tray icon and its menu bar.

#include "support/ui/DesktopBusFakes.h"
#include "support/ui/DesktopShell.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Journey {

// One exported menu (the tray's or the menu bar) as a shell opens and clicks it.
class BusMenu {
public:
    BusMenu(QDBusConnection& bus, QString service, QString path)
        : _bus(bus), _service(std::move(service)), _path(std::move(path))
    {
    }

    // The menu on `labels` (top level first; none: the root) with its items as they show once it opened; none
    // when an item on the way is missing or the program does not answer.
    std::optional<UiTest::MenuEntry> open(const QStringList& labels = {});
    // The item on `labels` as its opened menu shows it; none when missing.
    std::optional<UiTest::MenuEntry> item(const QStringList& labels);
    // Opens the menus on the way and clicks the last item; false when it is missing or disabled.
    bool click(const QStringList& labels);

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments);
    std::optional<UiTest::MenuEntry> layout();
    // Opens the menus on the way, leaving them open.
    std::optional<UiTest::MenuEntry> openPath(const QStringList& labels);
    std::optional<UiTest::MenuEntry> entry(const QStringList& labels);
    // Closes the menus opened, innermost first.
    void close();
    void event(int id, const char* name);

    QDBusConnection& _bus;
    QString _service;
    QString _path;
    QList<int> _opened;
};

// Both shell services on a bus of the test's own, and the shell's own connection.
class DesktopPeers {
public:
    explicit DesktopPeers(const std::string& busAddress);
    ~DesktopPeers();
    DesktopPeers(const DesktopPeers&) = delete;
    DesktopPeers& operator=(const DesktopPeers&) = delete;

    // The tray menu of the last icon and the menu bar of the last window registered; none when the program has
    // not registered them yet.
    std::optional<BusMenu> trayMenu();
    std::optional<BusMenu> menuBar();

private:
    QThread _thread;
    UiTest::FakeStatusNotifierWatcher _watcher;
    UiTest::FakeAppMenuRegistrar _registrar;
    std::unique_ptr<QDBusConnection> _servicesBus;
    std::unique_ptr<QDBusConnection> _shellBus;
};

} // namespace Journey
