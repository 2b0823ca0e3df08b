/*
 * Presents a flat, read-only list of tasks to Qt views: each lookup goes through a bounds-checked
 * row, and new content arrives only as a whole list under a model reset.
 */
#include "App/TaskList/VisibleTaskList.h"

#include "Model/Records/RVUrl.h"

#include <QtCore/QString>

VisibleTaskList::VisibleTaskList(QObject* parent) : QAbstractListModel(parent) {}

int VisibleTaskList::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(_tasks.size());
}

QVariant VisibleTaskList::data(const QModelIndex& index, int role) const
{
    const RVTask::Ptr task = index.parent().isValid() ? nullptr : taskAt(index.row());
    if (!task)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const auto* url = dynamic_cast<const RVUrl*>(task.get());
        return QString::fromStdString(url ? url->targetFileNameRepresentation() : task->targetFileName());
    }
    case UidRole:
        return task->uidValue();
    case StateRole:
        return task->stateValue();
    default:
        return {};
    }
}

QHash<int, QByteArray> VisibleTaskList::roleNames() const
{
    // Starts from the base names, so the standard roles such as display stay reachable by name.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(UidRole, "uid");
    names.insert(StateRole, "state");
    return names;
}

void VisibleTaskList::setTasks(std::vector<RVTask::Ptr> tasks)
{
    // The swap must sit between these two calls, so that views drop their old indexes before
    // reading new rows.
    beginResetModel();
    _tasks = std::move(tasks);
    endResetModel();
}

RVTask::Ptr VisibleTaskList::taskAt(int row) const
{
    if (row < 0 || size_t(row) >= _tasks.size())
        return nullptr;
    return _tasks[size_t(row)];
}
