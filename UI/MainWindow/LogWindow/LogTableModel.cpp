/*
 * Feeds a Qt table view from a task's log, asking the stored callback for the task anew in reload
 * and data and holding no lines itself. data reads the live log, but lines added since the last
 * reload get rows only at the next one.
 */
#include "UI/MainWindow/LogWindow/LogTableModel.h"

#include <QtCore/QDateTime>

LogTableModel::LogTableModel(std::function<RVTask::Ptr()> task, QObject* parent)
    : QAbstractTableModel(parent), _task(std::move(task))
{
}

void LogTableModel::reload()
{
    beginResetModel();
    const RVTask::Ptr task = _task();
    _rows = task ? int(task->downloadLog().size()) : 0;
    endResetModel();
}

QString LogTableModel::dateText(const KavoLogItem& item)
{
    if (!item.time())
        return {};
    // The raw count is passed on as milliseconds, so the item's time has to be kept in that unit.
    return QDateTime::fromMSecsSinceEpoch(item.time()->time_since_epoch().count()).toString(QStringLiteral("HH:mm:ss"));
}

QString LogTableModel::messageText(const KavoLogItem& item)
{
    QString text = QString::fromStdString(item.message());
    if (item.state())
        text += QStringLiteral(" state:%1").arg(*item.state());
    if (item.errCode())
        text += QStringLiteral(" error code:%1").arg(*item.errCode());
    return text;
}

int LogTableModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent gets no rows.
    return parent.isValid() ? 0 : _rows;
}

int LogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const
{
    // The tooltip repeats the cell's text, so a message cut short by its column can be read whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const RVTask::Ptr task = _task();
    // The task may have gone, or been replaced, since the last reload.
    if (!task || !index.isValid() || size_t(index.row()) >= task->downloadLog().size())
        return {};
    const KavoLogItem& item = task->downloadLog()[size_t(index.row())];
    switch (index.column()) {
    case dateColumn:
        return dateText(item);
    case messageColumn:
        return messageText(item);
    default:
        return {};
    }
}
