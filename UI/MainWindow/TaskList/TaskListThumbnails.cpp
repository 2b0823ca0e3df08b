#include "UI/MainWindow/TaskList/TaskListThumbnails.h"

#include "UI/Controls/ImageStore.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtWidgets/QFileIconProvider>

#include <map>
#include <tuple>

namespace {

QImage thumbnailOfImage(const QString& path, QSize size)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    const QSize natural = reader.size();
    if (natural.isValid())
        reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!natural.isValid())
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The extension of the path's last name: the name alone decides, so nothing on the disk is asked.
QString suffixOfName(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QIcon iconOfSuffix(const QString& suffix)
{
    const QString name = suffix.isEmpty() ? QStringLiteral("file") : QStringLiteral("file.") + suffix;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(
        type.iconName(), QIcon::fromTheme(type.genericIconName(), QFileIconProvider().icon(QFileIconProvider::File)));
}

} // namespace

namespace TaskListThumbnails {

FileLook lookAt(const QString& path, QSize size)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    if (info.isDir())
        return {FileLook::Folder, {}};
    return {FileLook::File, info.isFile() ? thumbnailOfImage(path, size) : QImage()};
}

QPixmap pictureOf(const FileLook& look, const QString& path, QSize size)
{
    if (look.kind == FileLook::Missing)
        return ImageStore::named(QStringLiteral("TaskFail"), size);
    if (!look.thumbnail.isNull())
        return QPixmap::fromImage(look.thumbnail);
    return iconOfName(path, look.kind == FileLook::Folder, size);
}

// Made once a kind: the style and the icon theme draw a fresh icon at every call, and a list of finished files asks
// for thousands of the same few. The names come from servers: past a few hundred kinds the icons kept are dropped and
// made again as asked, so no list of odd names makes them grow.
QPixmap iconOfName(const QString& path, bool folder, QSize size)
{
    using Kind = std::tuple<QString, bool, int, int>;
    constexpr size_t kindsKept = 256;
    static std::map<Kind, QPixmap> icons;
    const Kind kind{folder ? QString() : suffixOfName(path), folder, size.width(), size.height()};
    const auto found = icons.find(kind);
    if (found != icons.end())
        return found->second;
    const QIcon icon =
        folder ? QFileIconProvider().icon(QFileIconProvider::Folder) : iconOfSuffix(std::get<QString>(kind));
    const QPixmap picture = icon.pixmap(size);
    if (icons.size() >= kindsKept)
        icons.clear();
    icons.emplace(kind, picture);
    return picture;
}

} // namespace TaskListThumbnails
