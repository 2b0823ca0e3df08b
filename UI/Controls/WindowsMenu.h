#pragma once
// The windows the Window menu lists: one entry per window, under its title, in the order they were added.
// Main thread only.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QMenu;
class QWidget;

namespace WindowsMenu {

struct Entry {
    QPointer<QWidget> window;
    QString title;
};

// Adds the window, or renames its entry. A destroyed window leaves the list by itself.
void addWindowsItem(QWidget* window, const QString& title);
void removeWindowsItem(QWidget* window);
QList<Entry> entries();

// Appends one item per window that brings it to the front; the item of the active window is ticked.
void appendItems(QMenu* menu);

} // namespace WindowsMenu
