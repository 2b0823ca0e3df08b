#include "SafariExtension/KavoOpener.h"

#include "Platform/SingleInstance.h"

#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusServiceWatcher>

namespace {

// How long the running Kavo has to take the URL.
constexpr std::chrono::milliseconds handOverLimit{25000};

bool hasOwner()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(Platform::SingleInstance::serviceName).value();
}

bool handOver(const std::string& url, std::string& why)
{
    return Platform::SingleInstance().handOver({url}, handOverLimit, &why);
}

} // namespace

KavoOpener::KavoOpener(std::filesystem::path program, std::chrono::milliseconds ownerWait)
    : _program(std::move(program)), _ownerWait(ownerWait)
{
}

bool KavoOpener::open(const std::string& url, std::string& why)
{
    if (hasOwner())
        return handOver(url, why);
    return start(why) && waitForOwner(why) && handOver(url, why);
}

bool KavoOpener::start(std::string& why) const
{
    QProcess process;
    process.setProgram(QString::fromStdString(_program.string()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    why = "cannot start " + _program.string() + ": " + process.errorString().toStdString();
    return false;
}

bool KavoOpener::waitForOwner(std::string& why) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = "no session bus to hand the URL over";
        return false;
    }
    QEventLoop loop;
    QDBusServiceWatcher watcher(Platform::SingleInstance::serviceName, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(_ownerWait, &loop, &QEventLoop::quit);
    // It may have come before the watcher did.
    if (!hasOwner())
        loop.exec();
    if (hasOwner())
        return true;
    why = "the started Kavo did not take its bus name in time";
    return false;
}
