#pragma once
// The desktop's icon for a kind of file, by its extension: the generic document icon for an unknown one, the
// style's file icon where the desktop has no icon theme.

#include <QtCore/QString>
#include <QtGui/QIcon>

QIcon fileKindIcon(const QString& extension);
// The desktop's folder icon, the style's own where the desktop has no icon theme.
QIcon folderIcon();
