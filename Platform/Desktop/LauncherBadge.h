#pragma once
// The count on the application's launcher icon (docks and task bars that read the
// com.canonical.Unity.LauncherEntry Update signal). Keeps the count itself; each change is announced.
// Main thread only.

#include <QtDBus/QDBusConnection>

#include <cstdint>
#include <string>

namespace Platform {

class LauncherBadge {
public:
    // `desktopFile`: our .desktop file's name ("com.tarvex.Kavo3.desktop").
    LauncherBadge(QDBusConnection sessionBus, const std::string& desktopFile);

    int64_t count() const { return _count; }
    // Adds one and shows the count.
    void increment();
    // Hides the count and starts again from zero.
    void clear();

private:
    void announce();

    QDBusConnection _bus;
    QString _appUri;
    int64_t _count = 0;
};

} // namespace Platform
