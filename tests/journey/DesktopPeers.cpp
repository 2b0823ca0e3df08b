/*
 * Plays the desktop shell for a program under test: it answers the program's tray and global-menu
 * registrations, then drives the exported menus over D-Bus. The services live on one connection
 * and a separate thread, while menu calls go out on a second connection and block their caller. A
 * menu handle comes from the latest registration, opens menus level by level, and remembers the
 * ids it opened so that they can be closed again in reverse.
 */
#include "DesktopPeers.h"

#include <QtCore/QDateTime>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusVariant>

namespace Journey {

QDBusMessage BusMenu::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(_service, _path, QStringLiteral("com.canonical.dbusmenu"), method);
    message.setArguments(arguments);
    // Blocks for at most five seconds; a failure or timeout comes back as an error message, which
    // only layout() checks.
    return _bus.call(message, QDBus::Block, 5000);
}

std::optional<UiTest::MenuEntry> BusMenu::layout()
{
    // Asks for the whole tree from the root (0) at unlimited depth (-1), with all properties. The
    // reply holds a revision number first and the tree second.
    const QDBusMessage reply = call(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return std::nullopt;
    return UiTest::readEntry(reply.arguments().at(1).value<QDBusArgument>());
}

void BusMenu::event(int id, const char* name)
{
    call(QStringLiteral("Event"),
         {id, QLatin1String(name), QVariant::fromValue(QDBusVariant(0)), uint(QDateTime::currentSecsSinceEpoch())});
}

std::optional<UiTest::MenuEntry> BusMenu::openPath(const QStringList& labels)
{
    // As a shell does: each menu on the way is opened (the program fills and validates it), then read again.
    close();
    call(QStringLiteral("AboutToShow"), {0});
    event(0, "opened");
    _opened << 0;
    std::optional<UiTest::MenuEntry> root = layout();
    // Positions are kept instead of pointers because each layout() replaces the tree. If the
    // labels match children 1 and then 3, path becomes {1, 3} and is walked again from the new
    // root.
    QList<int> path;
    for (const QString& label : labels) {
        if (!root)
            return std::nullopt;
        const UiTest::MenuEntry* menu = &*root;
        for (int index : path)
            menu = &menu->children.at(size_t(index));
        int found = -1;
        // With duplicate labels the last match wins.
        for (size_t i = 0; i < menu->children.size(); ++i)
            if (menu->children[i].label() == label)
                found = int(i);
        if (found < 0)
            return std::nullopt;
        const int id = menu->children[size_t(found)].id;
        call(QStringLiteral("AboutToShow"), {id});
        event(id, "opened");
        _opened << id;
        path << found;
        root = layout();
    }
    if (!root)
        return std::nullopt;
    UiTest::MenuEntry menu = *root;
    for (int index : path) {
        if (size_t(index) >= menu.children.size())
            return std::nullopt;
        // The child is copied before the assignment, since it lives inside the menu being
        // overwritten.
        menu = UiTest::MenuEntry(menu.children.at(size_t(index)));
    }
    return menu;
}

std::optional<UiTest::MenuEntry> BusMenu::open(const QStringList& labels)
{
    std::optional<UiTest::MenuEntry> menu = openPath(labels);
    close();
    return menu;
}

std::optional<UiTest::MenuEntry> BusMenu::entry(const QStringList& labels)
{
    // Opens only the menus above the last label, so the item itself is read but not opened.
    const std::optional<UiTest::MenuEntry> menu = openPath(labels.mid(0, labels.size() - 1));
    if (!menu || labels.isEmpty())
        return std::nullopt;
    if (const UiTest::MenuEntry* found = menu->child(labels.last()))
        return *found;
    return std::nullopt;
}

std::optional<UiTest::MenuEntry> BusMenu::item(const QStringList& labels)
{
    std::optional<UiTest::MenuEntry> found = entry(labels);
    close();
    return found;
}

bool BusMenu::click(const QStringList& labels)
{
    const std::optional<UiTest::MenuEntry> found = entry(labels);
    // A missing property counts as enabled, the protocol's default.
    const bool enabled = found && found->properties.value(QStringLiteral("enabled"), true).toBool();
    if (enabled)
        event(found->id, "clicked");
    close();
    return enabled;
}

void BusMenu::close()
{
    while (!_opened.isEmpty())
        event(_opened.takeLast(), "closed");
}

DesktopPeers::DesktopPeers(const std::string& busAddress)
{
    // Moved before they are registered, so their slots run on the other thread even while a menu
    // call blocks this one.
    _watcher.moveToThread(&_thread);
    _registrar.moveToThread(&_thread);
    _thread.start();
    _servicesBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("journey-services")));
    // Each object is exported before its service name is claimed, so whoever sees the name finds
    // the object.
    _servicesBus->registerObject(QStringLiteral("/StatusNotifierWatcher"), &_watcher,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    _servicesBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    _servicesBus->registerObject(QStringLiteral("/com/canonical/AppMenu/Registrar"), &_registrar,
                                 QDBusConnection::ExportAllSlots);
    _servicesBus->registerService(QStringLiteral("com.canonical.AppMenu.Registrar"));
    _shellBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(busAddress), QStringLiteral("journey-shell")));
}

DesktopPeers::~DesktopPeers()
{
    _shellBus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("journey-shell"));
    _servicesBus.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("journey-services"));
    // The thread must have finished before the members are destroyed, as destroying a running
    // QThread aborts the process.
    _thread.quit();
    _thread.wait();
}

std::optional<BusMenu> DesktopPeers::trayMenu()
{
    const QStringList items = _watcher.items();
    if (items.isEmpty())
        return std::nullopt;
    // The handle refers to this object's connection, so it must not outlive it.
    return BusMenu(*_shellBus, items.last(), QStringLiteral("/MenuBar"));
}

std::optional<BusMenu> DesktopPeers::menuBar()
{
    const auto [service, path] = _registrar.lastMenu();
    if (service.isEmpty())
        return std::nullopt;
    return BusMenu(*_shellBus, service, path);
}

} // namespace Journey
