/*
 * Holds a logind inhibitor lock by keeping one file descriptor open. acquire() makes a blocking
 * Inhibit call and stores a duplicate of the descriptor in the reply; release(), which the
 * destructor also runs, closes it. The duplicate is close-on-exec, so a program started meanwhile
 * cannot keep the lock alive. The state is _fd alone, where -1 means nothing is held.
 */
#include "Platform/Desktop/SleepInhibitor.h"

#include "Platform/Desktop/Logind.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

// logind answers at once; a bus that hangs must not hold the main thread long.
constexpr int inhibitCallTimeoutMs = 3000;

} // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection systemBus) : _bus(std::move(systemBus)) {}

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::acquire(const std::string& who, const std::string& why, std::string* error)
{
    // While one is held, a new `who` or `why` is ignored.
    if (isHeld())
        return true;
    QDBusMessage call = Logind::managerCall("Inhibit");
    call << QStringLiteral("sleep:idle") << QString::fromStdString(who) << QString::fromStdString(why)
         << QStringLiteral("block");
    const QDBusMessage reply = _bus.call(call, QDBus::Block, inhibitCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = reply.errorMessage().toStdString();
        return false;
    }
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    if (!descriptor.isValid()) {
        if (error)
            *error = "logind answered without a file descriptor";
        return false;
    }
    // The reply's descriptor closes with the reply: keep a copy of our own.
    _fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    // A failed copy leaves _fd at -1, so acquire() can be tried again.
    if (_fd < 0 && error)
        *error = std::strerror(errno);
    return _fd >= 0;
}

bool SleepInhibitor::release(std::string* error)
{
    if (!isHeld())
        return true;
    const int fd = _fd;
    // Cleared before closing: Linux frees the descriptor even when close() reports an error, and
    // closing the number again could hit a file opened since.
    _fd = -1;
    if (::close(fd) == 0)
        return true;
    if (error)
        *error = std::strerror(errno);
    return false;
}

} // namespace Platform
