#include "SafariExtension/KavoOpener.h"

#include "Platform/SingleInstance.h"

#include <QtCore/QEventLoop>
#include <QtCore/QProcess>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusServiceWatcher>

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// A descriptor that becomes readable when the process ends; -1 when the process is already gone (it has ended) or
// the kernel offers none (the wait is then bounded by time alone).
class ProcessEnd {
public:
    explicit ProcessEnd(qint64 pid)
        : _fd(int(::syscall(SYS_pidfd_open, pid_t(pid), 0))), _gone(_fd < 0 && errno == ESRCH)
    {
    }
    ~ProcessEnd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

    int fd() const { return _fd; }
    bool ended() const
    {
        pollfd ready{_fd, POLLIN, 0};
        return _gone || (_fd >= 0 && ::poll(&ready, 1, 0) > 0);
    }

private:
    int _fd;
    bool _gone;
};

} // namespace

KavoOpener::KavoOpener(std::filesystem::path program, std::chrono::milliseconds ownerWait)
    : _program(std::move(program)), _ownerWait(ownerWait)
{
}

bool KavoOpener::open(const std::string& url, std::string& why)
{
    if (hasOwner())
        return handOver(url, why);
    const std::optional<qint64> started = start(why);
    return started && waitForOwner(*started, why) && handOver(url, why);
}

std::optional<qint64> KavoOpener::start(std::string& why) const
{
    QProcess process;
    process.setProgram(QString::fromStdString(_program.string()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (process.startDetached(&pid))
        return pid;
    why = "cannot start " + _program.string() + ": " + process.errorString().toStdString();
    return std::nullopt;
}

bool KavoOpener::waitForOwner(qint64 started, std::string& why) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        why = "no session bus to hand the URL over";
        return false;
    }
    QEventLoop loop;
    QDBusServiceWatcher watcher(Platform::SingleInstance::serviceName, bus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    const ProcessEnd end(started);
    std::optional<QSocketNotifier> endNotifier;
    if (end.fd() >= 0) {
        endNotifier.emplace(end.fd(), QSocketNotifier::Read);
        QObject::connect(&*endNotifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    QTimer::singleShot(_ownerWait, &loop, &QEventLoop::quit);
    // It may have come, or ended, before the watcher and the notifier did.
    if (!hasOwner() && !end.ended())
        loop.exec();
    // A Kavo that finds another one owning the name hands its work over and ends: the name is looked at once more.
    if (hasOwner())
        return true;
    why = end.ended() ? "the started Kavo ended without taking its bus name"
                      : "the started Kavo did not take its bus name in time";
    return false;
}
