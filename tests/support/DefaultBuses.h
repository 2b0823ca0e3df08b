#pragma once
// The process's session and system buses, for code under test that takes QDBusConnection::sessionBus() or
// systemBus(). The process opens both once, at the first use of either (libdbus reads both addresses from the
// environment then), and keeps them to its end: so they are private buses started by the first test that asks and
// shared by the later tests of the same process, whether each test runs in a process of its own or all in one.
// A test leaves them as it found them: the names it took released, its connections closed. Header only: the
// suites that include it link Qt's D-Bus themselves.

#include "support/PrivateBus.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace TestSupport {

class DefaultBuses {
public:
    // Starts the buses at the first call, from the test's own thread (see PeerProcess). Throws std::runtime_error,
    // which fails the test before it reaches a bus, when the process had opened its default buses elsewhere before:
    // they may be the machine's.
    static DefaultBuses& shared()
    {
        static DefaultBuses buses;
        return buses;
    }

    const std::string& sessionAddress() const { return _session.address(); }
    const std::string& systemAddress() const { return _system.address(); }

private:
    DefaultBuses()
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", _session.address().c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", _system.address().c_str(), 1);
        requireOn(QDBusConnection::sessionBus(), _session.address(), "session");
        requireOn(QDBusConnection::systemBus(), _system.address(), "system");
    }

    // The default connection reaches the daemon at `address`: both answer with the same bus id.
    static void requireOn(const QDBusConnection& opened, const std::string& address, const std::string& which)
    {
        const QString probeName = QStringLiteral("default-buses-probe");
        QString expected;
        {
            const QDBusConnection probe = QDBusConnection::connectToBus(QString::fromStdString(address), probeName);
            expected = busId(probe);
        }
        QDBusConnection::disconnectFromBus(probeName);
        if (expected.isEmpty())
            throw std::runtime_error("the private " + which + " bus does not answer");
        if (busId(opened) != expected)
            throw std::runtime_error("the process opened its " + which + " bus before: a test took QDBusConnection::" +
                                     which + "Bus() without DefaultBuses");
    }

    static QString busId(const QDBusConnection& bus)
    {
        const QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                 "org.freedesktop.DBus", "GetId");
        const QDBusReply<QString> id = bus.call(call);
        return id.isValid() ? id.value() : QString();
    }

    PrivateBus _session{"session-bus"};
    PrivateBus _system{"system-bus"};
};

} // namespace TestSupport
