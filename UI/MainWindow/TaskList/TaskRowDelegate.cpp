/*
 * Row drawing is handed to the presenter that the host keeps for the row; the delegate adds only
 * the selected state and the pressed button.
 */
#include "UI/MainWindow/TaskList/TaskRowDelegate.h"

#include "UI/MainWindow/TaskList/RVTaskOutlineView.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"

TaskRowDelegate::TaskRowDelegate(TaskRowHost& host, RVTaskOutlineView& view)
    : QStyledItemDelegate(&view), _host(host), _view(view)
{
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    RVTaskView* presenter = _host.presenterForRow(index.row());
    if (!presenter)
        return;
    presenter->setIsSelected(option.state.testFlag(QStyle::State_Selected));
    presenter->paint(*painter, option.rect, _view.pressedButtonRow() == index.row());
    // Reported only after a presenter has drawn the row; a row without one returns above and is
    // not reported.
    _host.rowPainted(index.row());
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)index;
    return QSize(option.rect.width(), RVTaskView::rowHeight);
}
