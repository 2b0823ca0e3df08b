#include "UI/MainWindow/TaskList/TaskListThumbnails.h"

#include "Model/Helpers/RecordPaths.h"
#include "UI/Controls/ImageStore.h"

#include <QtCore/QFileInfo>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtWidgets/QFileIconProvider>

#include <map>
#include <tuple>

namespace {

struct CachedPicture {
    QString path;
    QSize size;
    QPixmap picture;
};

QPixmap thumbnailOfImage(const QString& path, QSize size)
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
    return QPixmap::fromImage(image);
}

// The icon of a kind of file, by its name's extension, made once: the provider has the style draw a fresh one at
// every call, and a list of finished files asks for thousands of the same few. The names come from servers: past a
// few hundred kinds the icons kept are dropped and made again as asked, so no list of odd names makes them grow.
QPixmap iconOfType(const QFileInfo& info, QSize size)
{
    using Kind = std::tuple<QString, bool, bool, int, int>;
    constexpr size_t kindsKept = 256;
    static std::map<Kind, QPixmap> icons;
    const Kind kind{info.suffix().toLower(), info.isDir(), info.isSymLink(), size.width(), size.height()};
    const auto found = icons.find(kind);
    if (found != icons.end())
        return found->second;
    const QPixmap icon = QFileIconProvider().icon(info).pixmap(size);
    if (icons.size() >= kindsKept)
        icons.clear();
    icons.emplace(kind, icon);
    return icon;
}

} // namespace

namespace TaskListThumbnails {

QPixmap pictureOfFile(const QString& path, QSize size)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return ImageStore::named(QStringLiteral("TaskFail"), size);
    if (info.isFile()) {
        const QPixmap thumbnail = thumbnailOfImage(path, size);
        if (!thumbnail.isNull())
            return thumbnail;
    }
    return iconOfType(info, size);
}

QPixmap pictureOfTask(RVTask& task, QSize size)
{
    QString path = QString::fromStdString(RecordPaths::expandTilde(task.targetFile()));
    if (path.isEmpty() || !QFileInfo::exists(path))
        path = QString::fromStdString(task.wrapperPath());
    if (const auto* cached = std::any_cast<CachedPicture>(&task.bigIcon());
        cached && cached->path == path && cached->size == size && QFileInfo::exists(path))
        return cached->picture;
    QPixmap picture = pictureOfFile(path, size);
    task.setBigIcon(CachedPicture{path, size, picture});
    return picture;
}

} // namespace TaskListThumbnails
