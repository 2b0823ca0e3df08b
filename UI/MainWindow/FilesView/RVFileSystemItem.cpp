/*
 * Describes one path to a view and packs nodes for dragging. The constructor records isExist and
 * isDir once, while kinds, URLs and unset dates or sizes are looked up on disk when asked for, so
 * the two can disagree after a file changes. filePath is kept as given, and disk access goes
 * through expandTilde because std::filesystem treats a tilde as an ordinary character. Failed
 * lookups end in an empty value or a fallback text or image.
 */
#include "UI/MainWindow/FilesView/RVFileSystemItem.h"

#include "Model/Helpers/StringFormSize.h"
#include "Platform/PropertyList.h"
#include "UI/Controls/Localized.h"
#include "UI/Controls/TagDragData.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>

#include <system_error>

namespace fs = std::filesystem;

RVFileSystemItem::RVFileSystemItem(const fs::path& path) : filePath(path), isSelectable(true)
{
    std::error_code error;
    const fs::path expanded = expandTilde(path);
    isExist = fs::exists(expanded, error);
    isDir = isExist && fs::is_directory(expanded, error);
}

fs::path RVFileSystemItem::expandTilde(const fs::path& path)
{
    const std::string text = path.string();
    // With home /home/u, "~/a.txt" becomes "/home/u/a.txt" and "~" becomes "/home/u"; "~bob/x"
    // stays as it is.
    if (text == "~" || text.starts_with("~/"))
        return QDir::homePath().toStdString() + text.substr(1);
    return path;
}

std::vector<RVFileSystemItem::Ptr> RVFileSystemItem::getChildNodes() const
{
    std::vector<Ptr> children;
    std::error_code error;
    // A missing or unreadable folder sets the error here instead of throwing.
    fs::directory_iterator entries(expandTilde(filePath), error);
    if (error)
        return children;
    for (const fs::directory_entry& entry : entries)
        children.push_back(std::make_shared<RVFileSystemItem>(entry.path()));
    return children;
}

QString RVFileSystemItem::title() const
{
    return QString::fromStdString(filePath.filename().string());
}

std::optional<Platform::Date> RVFileSystemItem::dateModif() const
{
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(expandTilde(filePath), error);
    if (error)
        return std::nullopt;
    // File times count from the file clock's own epoch, so they are converted to system time
    // before being cut to milliseconds.
    const auto system = fs::file_time_type::clock::to_sys(written);
    return std::chrono::time_point_cast<std::chrono::milliseconds>(system);
}

std::optional<Platform::Date> RVFileSystemItem::shownDate() const
{
    return fileDate ? fileDate : dateModif();
}

QString RVFileSystemItem::shortDateModifRepresentation() const
{
    const std::optional<Platform::Date> date = shownDate();
    return date ? QString::fromStdString(StringFormSize::shortFormatDate(*date)) : QString();
}

QString RVFileSystemItem::dateModifRepresentation() const
{
    const std::optional<Platform::Date> date = shownDate();
    return date ? QString::fromStdString(StringFormSize::naturalStringFromDate(*date)) : QString();
}

QString RVFileSystemItem::fileSizeRepresentation() const
{
    int64_t size = fileSize.value_or(0);
    // A stored 0 counts as unknown: with fileSize 0 and 2048 bytes on disk, 2048 is formatted. A
    // failed lookup gives 0 and so an empty text.
    if (size == 0) {
        std::error_code error;
        const uintmax_t onDisk = fs::file_size(expandTilde(filePath), error);
        size = error ? 0 : int64_t(onDisk);
    }
    return size == 0 ? QString() : QString::fromStdString(StringFormSize::stringFromSizeDec(size, true));
}

QString RVFileSystemItem::fileKind() const
{
    const fs::path path = expandTilde(filePath);
    std::error_code error;
    if (!fs::exists(path, error))
        return Localized::text("undefinedFileType");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path.string()));
    // A valid type may still lack a description, which would leave the text blank.
    return type.isValid() && !type.comment().isEmpty() ? type.comment() : Localized::text("undefinedFileType");
}

std::optional<QUrl> RVFileSystemItem::previewItemURL() const
{
    const fs::path path = expandTilde(filePath);
    std::error_code error;
    if (!fs::exists(path, error))
        return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(fs::absolute(path, error).string()));
}

QString RVFileSystemItem::imageRepresentation() const
{
    const fs::path path = expandTilde(filePath);
    std::error_code error;
    return fs::exists(path, error) ? QString::fromStdString(path.string()) : QString(missingImage);
}

QMimeData* RVFileSystemItem::mimeData(const std::vector<Ptr>& items)
{
    auto* data = new QMimeData;
    Platform::Array uids;
    QList<QUrl> urls;
    for (const Ptr& item : items) {
        // Ids and URLs need not pair up: three nodes of which one has no uid give two ids and
        // three URLs.
        if (item->uid)
            uids.emplace_back(uint64_t(*item->uid));
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(expandTilde(item->filePath).string())));
    }
    // If the list cannot be written as XML, the drag still carries the URLs.
    if (const std::optional<std::string> list = Platform::propertyListXML(Platform::Value(std::move(uids))))
        data->setData(TagDragData::taskMimeType, QByteArray::fromStdString(*list));
    data->setUrls(urls);
    return data;
}
