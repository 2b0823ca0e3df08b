#pragma once
// The desktop shell's services a program looks for on the session bus: a tray host (the StatusNotifierWatcher)
// and a global-menu registrar. Each keeps what registered with it, so a test can find the exported menus; both
// are called from the bus thread of the connection they are registered on, hence the locks.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <mutex>
#include <utility>

namespace UiTest {

// Reports a host, so that programs export their tray icons, and keeps what registered.
class FakeStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const;
public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable std::mutex _mutex;
    QStringList _items;
};

// Keeps where the last registered window's menu bar is.
class FakeAppMenuRegistrar : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.AppMenu.Registrar")
public:
    // The caller's service and menu path; empty before a window registered.
    std::pair<QString, QString> lastMenu() const;
public slots:
    void RegisterWindow(uint, const QDBusObjectPath& menuObjectPath, const QDBusMessage& message);
    void UnregisterWindow(uint) {}

private:
    mutable std::mutex _mutex;
    std::pair<QString, QString> _lastMenu;
};

} // namespace UiTest
