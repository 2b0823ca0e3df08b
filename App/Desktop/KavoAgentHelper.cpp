/*
 * Tells whether the agent is installed, by a path check, or running, by an owned bus name, and
 * builds the URL that the desktop opens to reach it. The only state kept is a counter that names
 * private bus connections.
 */
#include "App/Desktop/KavoAgentHelper.h"

#include "App/Seams/DesktopSide.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QByteArray>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include <system_error>

namespace KavoAgentHelper {

namespace {

constexpr const char* bundleIdentifier = "com.tarvex.Kavo3";
constexpr const char* agentName = "KavoAgent.app";

} // namespace

bool isExistAgent(const std::filesystem::path& applicationFiles)
{
    // With an error code exists does not throw: a path that cannot be examined counts as no agent.
    std::error_code error;
    return std::filesystem::exists(applicationFiles / agentName, error);
}

std::string agentURL(const std::optional<std::string>& argument)
{
    std::string url = std::string("kvag://?kavo=") + bundleIdentifier;
    // Encoding keeps the argument one value: "a&b=c" becomes "a%26b%3Dc". An argument that is
    // present but empty still adds "&arg=".
    if (argument)
        url += "&arg=" + QByteArray::fromStdString(*argument).toPercentEncoding().toStdString();
    return url;
}

bool isAgentLaunched(const std::string& busAddress)
{
    if (busAddress.empty()) {
        const QDBusConnection session = QDBusConnection::sessionBus();
        return session.isConnected() && session.interface()->isServiceRegistered(agentBusName).value();
    }
    static QAtomicInteger<int> counter;
    // Qt shares connections by name, so each check takes a new number to get a connection of its
    // own.
    const QString name = QString("kavo-agent-check-%1").arg(counter.fetchAndAddRelaxed(1));
    bool owned = false;
    {
        // The inner scope destroys `bus` before disconnectFromBus: Qt closes a named connection
        // only once no object refers to it.
        const QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), name);
        owned = bus.isConnected() && bus.interface()->isServiceRegistered(agentBusName).value();
    }
    QDBusConnection::disconnectFromBus(name);
    return owned;
}

void runAgentWithArgument(DesktopSide& desktop, const std::optional<std::string>& argument)
{
    desktop.openURL(agentURL(argument));
}

} // namespace KavoAgentHelper
