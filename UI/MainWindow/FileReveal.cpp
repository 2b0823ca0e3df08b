/*
 * Turns a path into an absolute file URL and asks the desktop to show it, first over the session
 * bus and then, failing that, by opening the parent folder. The bus call blocks the caller until a
 * reply, an error or the timeout.
 */
#include "UI/MainWindow/FileReveal.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>

#include <system_error>

FileReveal::FileReveal(QDBusConnection sessionBus, std::function<bool(const QUrl&)> openFolder)
    : _bus(std::move(sessionBus)), _openFolder(std::move(openFolder))
{
}

bool FileReveal::reveal(const std::filesystem::path& file) const
{
    std::error_code error;
    if (file.empty() || !std::filesystem::exists(file, error))
        return false;
    const QString path = QString::fromStdString(std::filesystem::absolute(file, error).lexically_normal().string());
    const QUrl uri = QUrl::fromLocalFile(path);

    if (_bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{uri.toString(QUrl::FullyEncoded)} << QString();
        // An error reply or a timeout comes back with another message type, so both fall through
        // to opening the folder.
        if (_bus.call(call, QDBus::Block, callTimeoutMs).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    return _openFolder ? _openFolder(folder) : QDesktopServices::openUrl(folder);
}
