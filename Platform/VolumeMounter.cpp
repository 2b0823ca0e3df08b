/*
 * Each mount goes one of two ways, and the outcome comes back as a status number with an optional
 * reason. mountWithDict picks the way from the description. The disk way lists UDisks2's objects,
 * finds the block device with the wanted UUID and calls Mount on it; the URL way checks scheme and
 * host, then runs gio as a child process. Both check their input before reaching outside, and
 * every failure returns through failure(). The bus connection is the only state kept, and the URL
 * way does not use it.
 */
#include "Platform/VolumeMounter.h"

#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>

#include <algorithm>
#include <array>

namespace Platform::Volumes {

namespace {

constexpr const char* udisksService = "org.freedesktop.UDisks2";
constexpr const char* udisksPath = "/org/freedesktop/UDisks2";
constexpr const char* blockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* filesystemInterface = "org.freedesktop.UDisks2.Filesystem";
// The most of gio's complaint that is kept for the reason.
constexpr qsizetype reasonLength = 400;

// Lower case, because the lookup compares exactly. The count must match the list: a larger one
// would add empty entries, and an empty scheme would then pass.
constexpr std::array<std::string_view, 8> mountableSchemes = {"smb", "sftp", "ftp", "ftps",
                                                              "dav", "davs", "nfs", "afp"};

// Lets each failing check be one return statement. A successful mount leaves the caller's string
// as it was.
int failure(int status, std::string reason, std::string* error)
{
    if (error)
        *error = std::move(reason);
    return status;
}

// 120 seconds become 120000. The limit applies to each wait on its own, not to their sum.
int timeLimitMs()
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Mounter::timeLimit).count());
}

std::string errorOf(const QDBusMessage& reply)
{
    return (reply.errorName() + ": " + reply.errorMessage()).toStdString();
}

// The block device, among UDisks2's objects (a{oa{sa{sv}}}), that holds a file system with the UUID; empty when
// none does.
QString blockWithUuid(const QDBusArgument& objects, const QString& uuid)
{
    // The first match is kept, but the loop still reads the map to its end before endMap closes
    // it.
    QString found;
    objects.beginMap();
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        objects.beginMapEntry();
        objects >> path >> interfaces;
        objects.endMapEntry();
        const auto block = interfaces.constFind(blockInterface);
        // Both interfaces are needed: Block carries the UUID, Filesystem carries the Mount method
        // called later. A swap partition, for instance, has a UUID but nothing to mount.
        if (found.isEmpty() && block != interfaces.cend() && interfaces.contains(filesystemInterface) &&
            block->value("IdUUID").toString() == uuid)
            found = path.path();
    }
    objects.endMap();
    return found;
}

} // namespace

bool isMountableScheme(std::string_view scheme)
{
    return std::find(mountableSchemes.begin(), mountableSchemes.end(), scheme) != mountableSchemes.end();
}

Mounter::Mounter(QDBusConnection bus) : _bus(std::move(bus)) {}

int Mounter::mountWithDict(const Platform::Dictionary& description, std::string* error) const
{
    // A missing type reads as empty text and so takes the URL way; a missing URL is then refused
    // there.
    if (Platform::lookup(description, MountKeys::type).toString() == MountKeys::diskIdType)
        return mountDiskWithID(Platform::lookup(description, MountKeys::diskId).toString(), error);
    return mountURLString(Platform::lookup(description, MountKeys::url).toString(), error);
}

int Mounter::mountDiskWithID(const std::string& uuid, std::string* error) const
{
    // An empty UUID must stop here, since a block without an IdUUID also reads as empty text and
    // would match.
    if (uuid.empty())
        return failure(MountStatus::noSuchVolume, "no file system UUID", error);
    if (!_bus.isConnected())
        return failure(MountStatus::busError, _bus.lastError().message().toStdString(), error);
    const QDBusMessage objects =
        _bus.call(QDBusMessage::createMethodCall(udisksService, udisksPath, "org.freedesktop.DBus.ObjectManager",
                                                 "GetManagedObjects"),
                  QDBus::Block, timeLimitMs());
    if (objects.type() != QDBusMessage::ReplyMessage)
        return failure(MountStatus::busError, errorOf(objects), error);
    // blockWithUuid reads exactly this shape without checking it, and the signature also
    // guarantees that argument 0 exists.
    if (objects.signature() != "a{oa{sa{sv}}}")
        return failure(MountStatus::busError, "UDisks2 answered " + objects.signature().toStdString(), error);
    const QString block =
        blockWithUuid(qvariant_cast<QDBusArgument>(objects.arguments().at(0)), QString::fromStdString(uuid));
    if (block.isEmpty())
        return failure(MountStatus::noSuchVolume, "no file system has the UUID " + uuid, error);

    QDBusMessage mount = QDBusMessage::createMethodCall(udisksService, block, filesystemInterface, "Mount");
    // Mount takes one map of options; an empty one leaves the choices to UDisks2.
    mount << QVariantMap();
    // The user may be asked to allow the mount.
    mount.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage mounted = _bus.call(mount, QDBus::Block, timeLimitMs());
    if (mounted.type() != QDBusMessage::ReplyMessage)
        return failure(MountStatus::busError, errorOf(mounted), error);
    return MountStatus::mounted;
}

int Mounter::mountURLString(const std::string& text, std::string* error) const
{
    const QUrl url(QString::fromStdString(text));
    if (!url.isValid() || url.host().isEmpty() || !isMountableScheme(url.scheme().toLower().toStdString()))
        return failure(MountStatus::refused, "not the address of a network share: " + text, error);

    QProcess gio;
    gio.setProgram("gio");
    gio.setArguments({"mount", QString::fromStdString(text)});
    // gio asks for a password on its terminal; it has none, so it fails instead of waiting.
    gio.setStandardInputFile(QProcess::nullDevice());
    gio.start();
    if (!gio.waitForStarted(timeLimitMs()))
        return failure(MountStatus::gioFailed, "gio: " + gio.errorString().toStdString(), error);
    if (!gio.waitForFinished(timeLimitMs())) {
        // The second wait lets the killed process end before its QProcess is destroyed.
        gio.kill();
        gio.waitForFinished();
        return failure(MountStatus::gioFailed, "gio did not finish mounting " + text, error);
    }
    // The exit code means something only after a normal exit, so this check comes first.
    if (gio.exitStatus() != QProcess::NormalExit)
        return failure(MountStatus::gioFailed, "gio ended abnormally", error);
    // gio's own code is passed on; the negative statuses stay distinct from it. The reason is the
    // tail of its error output, cut in bytes before decoding.
    if (gio.exitCode() != 0)
        return failure(gio.exitCode(),
                       QString::fromLocal8Bit(gio.readAllStandardError().right(reasonLength)).trimmed().toStdString(),
                       error);
    return MountStatus::mounted;
}

} // namespace Platform::Volumes
