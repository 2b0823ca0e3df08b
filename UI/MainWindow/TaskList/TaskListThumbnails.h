#pragma once
// The picture of a finished task's row: a thumbnail of an image file, the icon of the file's type (its name's
// extension) otherwise, "TaskFail" when the file is gone. Image files are decoded by QImageReader under its
// allocation limit, straight to the small size; nothing else in the file is run or rendered. Main thread only.

#include "Model/Records/RVTask.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>

namespace TaskListThumbnails {

// The path's picture at `size`.
QPixmap pictureOfFile(const QString& path, QSize size);
// The picture of the task's file (the package when the file is not there), kept on the task so that a row shown
// again does not decode it again; a new path or size makes a new one.
QPixmap pictureOfTask(RVTask& task, QSize size);

} // namespace TaskListThumbnails
