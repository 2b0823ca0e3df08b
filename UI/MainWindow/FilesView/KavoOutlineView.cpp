/*
 * Settles the selection under a context click and then pops up the menu that the callback
 * supplies.
 */
#include "UI/MainWindow/FilesView/KavoOutlineView.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

KavoOutlineView::KavoOutlineView(QWidget* parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

QMenu* KavoOutlineView::menuForEvent(QContextMenuEvent* event)
{
    const QModelIndex clicked = indexAt(event->pos());
    // A click on a row already in the selection changes nothing, so a menu can act on several
    // rows.
    if (!clicked.isValid())
        clearSelection();
    else if (!selectionModel()->isRowSelected(clicked.row(), clicked.parent()))
        selectionModel()->select(clicked, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return _menuForEvent ? _menuForEvent(event, this) : nullptr;
}

void KavoOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once, so the menu must outlive this handler.
    if (QMenu* menu = menuForEvent(event))
        menu->popup(event->globalPos());
}
