#pragma once
// The picture of a finished task's file: a thumbnail of an image file, the icon of the file's type (its name's
// extension) otherwise, "TaskFail" when the file is gone. Image files are decoded by QImageReader under its
// allocation limit, straight to the small size; nothing else in the file is run or rendered. Looking at a file
// (lookAt) is the only part that touches the disk and runs on any thread; the pictures are made from what it found,
// and from names alone, on the main thread, where pixmaps are made.

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

namespace TaskListThumbnails {

// What is at a path, as far as its picture goes.
struct FileLook {
    enum Kind { Missing, Folder, File };
    Kind kind = Missing;
    // An image file's thumbnail; null for anything else.
    QImage thumbnail;
};

// Any thread: what is at the path, an image decoded to fit `size`.
FileLook lookAt(const QString& path, QSize size);
// Main thread, no disk: the picture of what the look at `path` found.
QPixmap pictureOf(const FileLook& look, const QString& path, QSize size);
// Main thread, no disk: the icon of a file (or folder) of this name's type, by its extension.
QPixmap iconOfName(const QString& path, bool folder, QSize size);

} // namespace TaskListThumbnails
