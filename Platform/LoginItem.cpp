/*
 * Keeps a helper program starting at login by writing or removing a desktop entry, and brings the
 * running helper into line with that choice. Switching on checks the program, writes the entry,
 * then starts it detached; switching off removes the entry, then sends Quit over the session bus.
 * The entry file is the only record of the setting, so nothing is cached between calls. Each
 * failure passes through one function that logs it and hands the reason back.
 */
#include "Platform/LoginItem.h"

#include "Platform/AtomicFile.h"
#include "Platform/Folders.h"
#include "Platform/HelperBus.h"
#include "Platform/PlatformLog.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusError>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <chrono>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace Platform {

namespace {

// How long switching off may block its caller while waiting for the helper's reply to Quit.
constexpr std::chrono::milliseconds quitLimit{5000};

// Returns false in every case, so a caller can report and leave in one statement; `why` may be
// null.
bool failed(std::string* why, const std::string& reason)
{
    qCWarning(kavoPlatform) << "login item:" << reason.c_str();
    if (why)
        *why = reason;
    return false;
}

// The helper is a session program that outlives us: our log is not its place, so none of its streams are ours.
// (When the session starts it, the session's log has them.)
bool startHelper(const std::filesystem::path& helper)
{
    QProcess process;
    process.setProgram(QString::fromStdString(helper.string()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

// Works in two passes, because a reader undoes the string escapes before the quoting. The path
// /opt/a $b/50% first becomes "/opt/a \$b/50%%", quotes included, and then "/opt/a \\$b/50%%".
std::string desktopExecArgument(const std::string& argument)
{
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument needs the quotes as well, or it would vanish from the command line.
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        // Doubled with or without quotes, since a single % starts a field code in an Exec line.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    if (quote)
        quoted = '"' + quoted + '"';
    // The string escapes apply first when the entry is read.
    std::string escaped;
    // Runs over the backslashes added above too: one backslash in the path is two after quoting
    // and four here.
    for (char c : quoted) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

LoginItem::LoginItem(std::filesystem::path helper, QDBusConnection bus)
    : _helper(std::move(helper)), _bus(std::move(bus))
{
}

std::filesystem::path LoginItem::entryPath()
{
    return Folders::configHome() / "autostart" / (std::string(Folders::helperIdentifier) + ".desktop");
}

std::string LoginItem::entry() const
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kavo Schedule Helper\n"
           "Comment=Starts Kavo's scheduled downloads at the hours marked in its week\n"
           "Exec=" +
           desktopExecArgument(_helper.string()) +
           "\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

bool LoginItem::setEnabled(bool on, std::string* why)
{
    const std::filesystem::path file = entryPath();
    std::error_code error;
    if (!on) {
        // A missing file sets no error, so switching off twice succeeds.
        std::filesystem::remove(file, error);
        if (error)
            return failed(why, "cannot remove " + file.string() + ": " + error.message());
        // Without a session bus no helper runs.
        if (!_bus.isConnected())
            return true;
        // The entry is already gone here, so when Quit fails the result is false but isEnabled
        // answers false too.
        const QDBusMessage reply =
            _bus.call(QDBusMessage::createMethodCall(
                          QString::fromUtf8(HelperBus::serviceName.data(), qsizetype(HelperBus::serviceName.size())),
                          HelperBus::objectPath, HelperBus::interfaceName, "Quit"),
                      QDBus::Block, int(quitLimit.count()));
        // No helper running is what off asks for.
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() != "org.freedesktop.DBus.Error.ServiceUnknown")
            return failed(why, "the running helper did not quit: " + reply.errorMessage().toStdString());
        return true;
    }
    if (!_helper.is_absolute())
        return failed(why, "the helper's path " + _helper.string() + " is not absolute");
    // Checked before anything is written, so a path that cannot run leaves any existing entry
    // untouched.
    if (!std::filesystem::is_regular_file(_helper, error) || ::access(_helper.c_str(), X_OK) != 0)
        return failed(why, "cannot start " + _helper.string() + ": no program there");
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return failed(why, "cannot create " + file.parent_path().string() + ": " + error.message());
    std::string writeError;
    if (!writeFileAtomically(file, entry(), 0644, &writeError))
        return failed(why, "cannot write " + file.string() + ": " + writeError);
    // Started without asking the bus first, unlike in startUnlessRunning. When this fails the
    // entry stays, and isEnabled answers true.
    if (!startHelper(_helper))
        return failed(why, "cannot start " + _helper.string());
    return true;
}

bool LoginItem::startUnlessRunning(std::string* why)
{
    // Without a session bus the helper has nobody to wake, as for switching off.
    if (!_bus.isConnected())
        return true;
    // The connection check above must come first: interface() can be null without a bus.
    const QDBusReply<bool> owned = _bus.interface()->isServiceRegistered(
        QString::fromUtf8(HelperBus::serviceName.data(), qsizetype(HelperBus::serviceName.size())));
    // A failed query is not taken as "not running", which could start a second helper.
    if (!owned.isValid())
        return failed(why, "cannot ask the bus for the helper: " + owned.error().message().toStdString());
    if (owned.value())
        return true;
    if (!startHelper(_helper))
        return failed(why, "cannot start " + _helper.string());
    return true;
}

bool LoginItem::isEnabled()
{
    std::error_code error;
    // Looks only for the file, not at which program it names; the error_code overload gives false
    // instead of throwing.
    return std::filesystem::is_regular_file(entryPath(), error);
}

} // namespace Platform
