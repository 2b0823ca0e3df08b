#include "UI/Intake/FileKindIcon.h"

#include <QtCore/QMimeDatabase>

QIcon fileKindIcon(const QString& extension)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile("file." + extension, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}
