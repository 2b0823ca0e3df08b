/*
 * Broadcasts a launcher count on the session bus. Each change goes through announce(), which sends
 * the full state instead of a difference, so a later signal makes up for one that was lost.
 */
#include "Platform/Desktop/LauncherBadge.h"

#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/PlatformLog.h"

#include <QtDBus/QDBusMessage>

namespace Platform {

LauncherBadge::LauncherBadge(QDBusConnection sessionBus, const std::string& desktopFile)
    : _bus(std::move(sessionBus)), _appUri(QStringLiteral("application://") + QString::fromStdString(desktopFile))
{
}

void LauncherBadge::increment()
{
    ++_count;
    announce();
}

void LauncherBadge::clear()
{
    _count = 0;
    announce();
}

void LauncherBadge::announce()
{
    QDBusMessage update =
        QDBusMessage::createSignal(DistributedCenter::path, "com.canonical.Unity.LauncherEntry", "Update");
    // At zero count-visible is false, which is how clear() hides the badge. QtDBus marshals qint64
    // as a D-Bus int64.
    const QVariantMap properties{{"count", qint64(_count)}, {"count-visible", _count > 0}};
    update << _appUri << properties;
    if (!_bus.send(update))
        qCWarning(kavoPlatform) << "launcher count not sent:" << _bus.lastError().message();
}

} // namespace Platform
