/*
 * Routes mouse and key events on the task list to the row under the pointer before Qt's selection
 * handling sees them. Each click is mapped to a row and a point inside it, and the row's presenter
 * says which area was hit. A button click spans two events: the press stores the row in
 * _pressedButtonRow, and the release acts only if it lands on that same button. The host supplies
 * presenters and tasks and is told when a row must be repainted.
 */
#include "UI/MainWindow/TaskList/RVTaskOutlineView.h"

#include "UI/MainWindow/TaskList/RVTaskView.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

RVTaskOutlineView::RVTaskOutlineView(TaskRowHost& host, QWidget* parent) : QListView(parent), _host(host)
{
    setObjectName(QStringLiteral("RVTaskOutlineView"));
    // Lets the list view measure one row and reuse its size for the others.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    QPalette clear = palette();
    // A transparent base lets whatever lies behind the list show between and below the rows.
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
}

void RVTaskOutlineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Names the grandparent class on purpose, which bypasses QListView's own handling.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RVTaskOutlineView::setEmptyLabel(const QString& label)
{
    _emptyLabel = label;
    viewport()->update();
}

QRect RVTaskOutlineView::rectForSelectedRow() const
{
    // Lowest on screen means the largest row number: with rows 2, 5 and 3 selected, the rectangle
    // is that of row 5.
    int lowest = -1;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        lowest = std::max(lowest, index.row());
    return lowest < 0 ? QRect() : visualRect(model()->index(lowest, 0));
}

// In an unscrolled list of 50-px rows, the point (40, 130) hits row 2 and gives (40, 30) as the
// row point. Null means either no row there or a row whose task is gone, so rowPoint may be used
// only with a non-null result.
RVTaskView* RVTaskOutlineView::presenterAt(QPoint viewportPoint, QPoint* rowPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return nullptr;
    *rowPoint = viewportPoint - visualRect(index).topLeft();
    return _host.presenterForRow(index.row());
}

void RVTaskOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        _host.quickLookRequested();
    QListView::keyPressEvent(event);
}

void RVTaskOutlineView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // The context click decides the selection itself.
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QPoint rowPoint;
    RVTaskView* presenter = presenterAt(point, &rowPoint);
    if (!presenter) {
        // A null presenter can still have a row under it; only a click on truly empty space clears
        // the selection.
        if (!indexAt(point).isValid())
            clearSelection();
        QListView::mousePressEvent(event);
        return;
    }
    switch (presenter->areaAt(rowPoint, viewport()->width())) {
    case RVTaskView::Area::Outside:
        // Outside the active area a click neither selects nor acts.
        return;
    case RVTaskView::Area::Button:
        // Only a plain left press arms the button, and it stops here so that it neither selects
        // the row nor begins a drag. With Ctrl or Shift held it falls through and counts as a
        // selection click.
        if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
            _pressedButtonRow = indexAt(point).row();
            _host.rowChanged(_pressedButtonRow);
            return;
        }
        break;
    case RVTaskView::Area::Body:
        break;
    }
    QListView::mousePressEvent(event);
}

void RVTaskOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressedButtonRow < 0) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const int row = _pressedButtonRow;
    // Cleared before the action runs, so any repaint it causes already sees the button as
    // released.
    _pressedButtonRow = -1;
    const QPoint point = event->position().toPoint();
    QPoint rowPoint;
    RVTaskView* presenter = presenterAt(point, &rowPoint);
    // Dragging off the button before letting go cancels the click; the row is still repainted
    // below to drop its pressed look.
    if (presenter && indexAt(point).row() == row &&
        presenter->areaAt(rowPoint, viewport()->width()) == RVTaskView::Area::Button) {
        if (RVTask::Ptr task = _host.taskForRow(row))
            presenter->buttonClicked(*task);
    }
    _host.rowChanged(row);
}

void RVTaskOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends another release after the double click; with no row armed, that release cannot fire
    // the button again.
    _pressedButtonRow = -1;
    const QPoint point = event->position().toPoint();
    QPoint rowPoint;
    RVTaskView* presenter = presenterAt(point, &rowPoint);
    if (!presenter || event->button() != Qt::LeftButton)
        return;
    switch (presenter->areaAt(rowPoint, viewport()->width())) {
    case RVTaskView::Area::Outside:
        // Outside the active area a click neither selects nor acts.
        return;
    case RVTaskView::Area::Button:
        // The button took the first click; the second one does nothing.
        return;
    case RVTaskView::Area::Body:
        if (RVTask::Ptr task = _host.taskForRow(indexAt(point).row()))
            presenter->doubleClicked(*task);
        return;
    }
}

void RVTaskOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    QPoint point = event->pos();
    // A keyboard request has no useful pointer position, so the menu opens at the centre of the
    // current row. Without one the point is (0, 0), which lies left of contextLeft and so clears
    // the selection.
    if (event->reason() != QContextMenuEvent::Mouse) {
        const QModelIndex current = currentIndex();
        point = current.isValid() ? visualRect(current).center() : QPoint();
    }
    const QModelIndex index = indexAt(point);
    if (point.x() >= contextLeft && index.isValid()) {
        // A click inside an existing selection keeps all of it, so the menu can act on several
        // tasks; a click on another row selects that row alone.
        if (!selectionModel()->isSelected(index))
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
    }
    _host.contextMenuRequested(index.isValid() ? index.row() : -1, viewport()->mapToGlobal(point));
    event->accept();
}

void RVTaskOutlineView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // A view without a model counts as empty and shows the label too.
    if (_emptyLabel.isEmpty() || (model() && model()->rowCount() > 0))
        return;
    QPainter painter(viewport());
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::gray);
    painter.drawText(viewport()->rect(), Qt::AlignCenter, _emptyLabel);
}
