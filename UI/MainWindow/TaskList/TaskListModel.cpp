#include "UI/MainWindow/TaskList/TaskListModel.h"

#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/RVUrl.h"
#include "Platform/PropertyList.h"
#include "UI/Controls/TagDragData.h"

#include <QtCore/QMimeData>

#include <algorithm>
#include <limits>

TaskListModel::TaskListModel(const VisibleTasks& rows, QObject* parent)
    : QAbstractListModel(parent), _visible(rows), _rows(std::make_shared<const VisibleRows>())
{
    connect(&rows, &VisibleTasks::rowsInserted, this, [this](int first, int count) {
        if (!follows(first <= rowCount(), count))
            return;
        beginInsertRows({}, first, first + count - 1);
        takeRows();
        endInsertRows();
    });
    connect(&rows, &VisibleTasks::rowsRemoved, this, [this](int first, int count) {
        if (!follows(first + count <= rowCount(), -count))
            return;
        beginRemoveRows({}, first, first + count - 1);
        takeRows();
        endRemoveRows();
    });
    connect(&rows, &VisibleTasks::rowMoved, this, [this](int from, int to) {
        if (!follows(from < rowCount() && to < rowCount(), 0))
            return;
        // Qt names the row the moved one goes before, as the rows were.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        takeRows();
        endMoveRows();
    });
}

bool TaskListModel::follows(bool inRange, int grown)
{
    if (inRange && _visible.visibleRows()->uids.size() == size_t(rowCount() + grown))
        return true;
    // Rows taken before the list's last change: all of them anew.
    setTasks(_visible.visibleRows());
    return false;
}

void TaskListModel::setTasks(std::shared_ptr<const VisibleRows> rows)
{
    beginResetModel();
    _rows = rows ? std::move(rows) : std::make_shared<const VisibleRows>();
    indexRows();
    endResetModel();
}

void TaskListModel::takeRows()
{
    _rows = _visible.visibleRows();
    indexRows();
}

void TaskListModel::indexRows()
{
    _rowsByUid.clear();
    _rowsByUid.reserve(_rows->uids.size());
    for (size_t row = 0; row < _rows->uids.size(); ++row)
        _rowsByUid.push_back(uint64_t(_rows->uids[row]) << 32 | row);
    std::sort(_rowsByUid.begin(), _rowsByUid.end());
}

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_rows->uids.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const uint32_t uid = uidAt(index.row());
    if (role == UidRole)
        return QVariant::fromValue(uid);
    if (role == Qt::DisplayRole) {
        if (auto url = std::dynamic_pointer_cast<RVUrl>(taskWithUid(uid)))
            return QString::fromStdString(url->targetFileNameRepresentation());
    }
    return {};
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

int TaskListModel::rowOfUid(uint32_t uid) const
{
    const auto found = std::lower_bound(_rowsByUid.begin(), _rowsByUid.end(), uint64_t(uid) << 32);
    return found == _rowsByUid.end() || *found >> 32 != uid ? -1 : int(uint32_t(*found));
}

RVTask::Ptr TaskListModel::taskWithUid(uint32_t uid) const
{
    const int row = rowOfUid(uid);
    if (row < 0)
        return nullptr;
    const RVTask::Ptr& task = _rows->tasks[size_t(row)];
    if (!task || task->isDeletedTaskValue())
        return nullptr;
    return task;
}

void TaskListModel::taskChanged(uint32_t uid)
{
    const int row = rowOfUid(uid);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

QStringList TaskListModel::mimeTypes() const
{
    return {QString::fromLatin1(TagDragData::taskMimeType), QStringLiteral("text/plain")};
}

QMimeData* TaskListModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.model() == this)
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    Platform::Array uids;
    QStringList urls;
    for (int row : rows) {
        const uint32_t uid = uidAt(row);
        uids.emplace_back(uid);
        if (auto url = std::dynamic_pointer_cast<RVUrl>(taskWithUid(uid)); url && url->url())
            urls << QString::fromStdString(*url->url());
    }
    if (uids.empty())
        return nullptr;
    const std::optional<std::string> plist = Platform::propertyListXML(Platform::Value(std::move(uids)));
    if (!plist)
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TagDragData::taskMimeType), QByteArray::fromStdString(*plist));
    data->setText(urls.join(QLatin1Char('\n')));
    return data;
}
