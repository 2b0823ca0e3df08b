#pragma once
// Named connections a test opens to its buses, closed when the holder goes. Qt keeps a named connection to the end
// of the process and hands it to the next connectToBus of the same name whatever the address, so one left open
// gives a later test of the same process a connection to a bus that has gone. Header only: the suites that include
// it link Qt's D-Bus themselves.

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusError>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestSupport {

class BusConnections {
public:
    BusConnections() = default;
    BusConnections(const BusConnections&) = delete;
    BusConnections& operator=(const BusConnections&) = delete;
    ~BusConnections()
    {
        for (const QString& name : _names)
            QDBusConnection::disconnectFromBus(name);
    }

    // Connects to the bus at `address` under `name`; a connection that fails fails the test.
    QDBusConnection open(const std::string& address, const QString& name)
    {
        _names.push_back(name);
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name);
        EXPECT_TRUE(bus.isConnected()) << name.toStdString() << ": " << bus.lastError().message().toStdString();
        return bus;
    }

private:
    std::vector<QString> _names;
};

} // namespace TestSupport
