#pragma once
// Paints each row of the task list through its presenter; every row is 50 px high. Main thread only.

#include <QtWidgets/QStyledItemDelegate>

class RVTaskOutlineView;
class TaskRowHost;

class TaskRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TaskRowDelegate(TaskRowHost& host, RVTaskOutlineView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TaskRowHost& _host;
    RVTaskOutlineView& _view;
};
