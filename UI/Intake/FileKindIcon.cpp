#include "UI/Intake/FileKindIcon.h"

#include <QtCore/QMimeDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

QIcon fileKindIcon(const QString& extension)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile("file." + extension, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}

QIcon folderIcon()
{
    return QIcon::fromTheme(QStringLiteral("folder"), QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}
