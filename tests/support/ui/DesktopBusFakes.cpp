/*
 * Records what registers over the bus and hands tests copies made under the same lock, so a reader
 * never sees a half-written entry.
 */
#include "DesktopBusFakes.h"

namespace UiTest {

QStringList FakeStatusNotifierWatcher::items() const
{
    std::lock_guard lock(_mutex);
    return _items;
}

// Given a path, the sender's bus name is kept and the path itself is dropped.
void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
{
    std::lock_guard lock(_mutex);
    // A service name or an object path on the caller's connection.
    _items << (service.startsWith(u'/') ? message.service() : service);
}

std::pair<QString, QString> FakeAppMenuRegistrar::lastMenu() const
{
    std::lock_guard lock(_mutex);
    return _lastMenu;
}

void FakeAppMenuRegistrar::RegisterWindow(uint, const QDBusObjectPath& menuObjectPath, const QDBusMessage& message)
{
    std::lock_guard lock(_mutex);
    _lastMenu = {message.service(), menuObjectPath.path()};
}

} // namespace UiTest
