/*
 * Both methods read the desktop clipboard afresh on each call and keep nothing. The null check
 * comes first, since Qt may have no mime data to give; the strings leave as UTF-8.
 */
#include "UI/MainWindow/ClipboardPasteboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

std::optional<std::string> ClipboardPasteboard::pasteboardUrl() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    return data->urls().front().toString().toStdString();
}

std::optional<std::string> ClipboardPasteboard::pasteboardText() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text().toStdString();
}
