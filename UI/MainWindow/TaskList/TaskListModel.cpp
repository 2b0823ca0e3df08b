/*
 * Serves the visible tasks to Qt's views and keeps a sorted index from task id to row beside them.
 * When the visible list signals a change, the model checks that its own rows are exactly one
 * change behind, then announces the change, takes the new shared rows and patches the index, all
 * between Qt's begin and end calls. If the check fails it resets to the list's current rows.
 * Lookups by id, and the repaint requests built on them, go through the index, so it has to match
 * the rows whenever a view may ask.
 */
#include "UI/MainWindow/TaskList/TaskListModel.h"

#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/RVUrl.h"
#include "Platform/PropertyList.h"
#include "UI/Controls/TagDragData.h"

#include <QtCore/QMimeData>

#include <algorithm>
#include <limits>

// Starting from an empty set of rows keeps _rows non-null, so the other methods use it unchecked.
TaskListModel::TaskListModel(const VisibleTasks& rows, QObject* parent)
    : QAbstractListModel(parent), _visible(rows), _rows(std::make_shared<const VisibleRows>())
{
    connect(&rows, &VisibleTasks::rowsInserted, this, [this](int first, int count) {
        // first may equal rowCount(), which is an insertion at the end. The new rows are taken
        // only after beginInsertRows, as Qt expects the old count until then.
        if (!follows(first <= rowCount(), count))
            return;
        beginInsertRows({}, first, first + count - 1);
        takeRows();
        indexInserted(first, count);
        endInsertRows();
    });
    connect(&rows, &VisibleTasks::rowsRemoved, this, [this](int first, int count) {
        if (!follows(first + count <= rowCount(), -count))
            return;
        beginRemoveRows({}, first, first + count - 1);
        takeRows();
        indexRemoved(first, count);
        endRemoveRows();
    });
    connect(&rows, &VisibleTasks::rowMoved, this, [this](int from, int to) {
        if (!follows(from < rowCount() && to < rowCount(), 0))
            return;
        // Qt names the row the moved one goes before, as the rows were.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        takeRows();
        indexMoved(from, to);
        endMoveRows();
    });
}

bool TaskListModel::follows(bool inRange, int grown)
{
    // The list has already changed when it signals. With 10 rows held, an insertion of 3 must find
    // 13 there; 14 would mean another change came in between, and patching row by row would go
    // astray.
    if (inRange && _visible.visibleRows()->uids.size() == size_t(rowCount() + grown))
        return true;
    // Rows taken before the list's last change: all of them anew.
    setTasks(_visible.visibleRows());
    return false;
}

void TaskListModel::setTasks(std::shared_ptr<const VisibleRows> rows)
{
    beginResetModel();
    // Null stands for an empty list. The index is remade before endResetModel, when views start
    // asking again.
    _rows = rows ? std::move(rows) : std::make_shared<const VisibleRows>();
    indexRows();
    endResetModel();
}

void TaskListModel::takeRows()
{
    _rows = _visible.visibleRows();
}

namespace {

uint64_t indexEntry(uint32_t uid, size_t row)
{
    // Id 5 at row 3 becomes 5 * 2^32 + 3, so plain number order sorts by id first and by row
    // second.
    return uint64_t(uid) << 32 | row;
}

uint32_t rowOfEntry(uint64_t entry)
{
    return uint32_t(entry);
}

// About how many entries one pass over the index reads in the time of one search in it.
constexpr size_t kSearchCost = 64;

} // namespace

void TaskListModel::indexRows()
{
    _rowsByUid.clear();
    _rowsByUid.reserve(_rows->uids.size());
    for (size_t row = 0; row < _rows->uids.size(); ++row)
        _rowsByUid.push_back(indexEntry(_rows->uids[row], row));
    std::sort(_rowsByUid.begin(), _rowsByUid.end());
}

void TaskListModel::indexInserted(int first, int count)
{
    // The rows after the new ones keep their order and go down; the new ones are sorted among themselves and merged.
    for (uint64_t& entry : _rowsByUid)
        if (rowOfEntry(entry) >= uint32_t(first))
            entry += uint32_t(count);
    const size_t old = _rowsByUid.size();
    for (int row = first; row < first + count; ++row)
        _rowsByUid.push_back(indexEntry(_rows->uids[size_t(row)], size_t(row)));
    // Taken after the appends, since push_back may move the storage and invalidate earlier
    // iterators.
    const auto merged = _rowsByUid.begin() + ptrdiff_t(old);
    std::sort(merged, _rowsByUid.end());
    std::inplace_merge(_rowsByUid.begin(), merged, _rowsByUid.end());
}

void TaskListModel::indexRemoved(int first, int count)
{
    const uint32_t end = uint32_t(first + count);
    // Erasing goes before shifting; otherwise rows moved up would land in the removed range and be
    // erased too. Removing 3 rows at 2 drops rows 2 to 4, and row 5 becomes 2.
    std::erase_if(_rowsByUid, [&](uint64_t entry) {
        const uint32_t row = rowOfEntry(entry);
        return row >= uint32_t(first) && row < end;
    });
    for (uint64_t& entry : _rowsByUid)
        if (rowOfEntry(entry) >= end)
            entry -= uint32_t(count);
}

void TaskListModel::indexMoved(int from, int to)
{
    // Only the rows from `from` to `to` changed place. Over a short span each one's entry is found by its id and its
    // row before the move; over a long one (a finished download going down among thousands of finished ones) one
    // pass over the index costs less than a search per row.
    const uint32_t low = uint32_t(std::min(from, to));
    const uint32_t high = uint32_t(std::max(from, to));
    // The rows between slide one place towards the gap: moving 2 to 5 sends rows 3, 4, 5 to 2, 3,
    // 4, and moving 5 to 2 sends 2, 3, 4 to 3, 4, 5.
    const int shift = from < to ? -1 : 1;
    // A span of 10 is worth searching for when the index holds more than 640 entries.
    if (size_t(high - low) * kSearchCost < _rowsByUid.size()) {
        for (uint32_t row = low; row <= high; ++row) {
            const uint32_t uid = _rows->uids[row];
            // _rows already has the new order, so the old row is worked out backwards. After
            // moving 2 to 5, the id now at row 2 was at 3, and the one at row 5 was at 2.
            const uint64_t was = indexEntry(uid, row == uint32_t(to) ? size_t(from) : size_t(int(row) - shift));
            const auto found = std::lower_bound(_rowsByUid.begin(), _rowsByUid.end(), was);
            if (found == _rowsByUid.end() || *found != was) {
                // Not where the rows held put it (an id listed twice): made anew.
                indexRows();
                return;
            }
            *found = indexEntry(uid, row);
        }
        return;
    }
    // Ids stay in the high halves, so rewriting the rows in place needs no new sort.
    for (uint64_t& entry : _rowsByUid) {
        const uint32_t row = rowOfEntry(entry);
        if (row == uint32_t(from))
            entry = indexEntry(uint32_t(entry >> 32), size_t(to));
        else if (row >= low && row <= high)
            entry = indexEntry(uint32_t(entry >> 32), size_t(int(row) + shift));
    }
}

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(_rows->uids.size());
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The id is given even for a task marked deleted; the name needs a live task that is an RVUrl,
    // and is empty otherwise.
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
    // Row 0 makes the smallest entry this id could have, so the search stops at the id's first
    // entry or at the next larger id. Looking for 7 among 5 and 9 stops at 9, whose high half
    // differs, and gives -1.
    const auto found = std::lower_bound(_rowsByUid.begin(), _rowsByUid.end(), indexEntry(uid, 0));
    return found == _rowsByUid.end() || *found >> 32 != uid ? -1 : int(rowOfEntry(*found));
}

RVTask::Ptr TaskListModel::taskWithUid(uint32_t uid) const
{
    const int row = rowOfUid(uid);
    if (row < 0)
        return nullptr;
    const RVTask::Ptr& task = _rows->tasks[size_t(row)];
    // The shared rows can still list a task after it is marked deleted, so the mark is checked at
    // each lookup.
    if (!task || task->isDeletedTaskValue())
        return nullptr;
    return task;
}

void TaskListModel::taskChanged(uint32_t uid)
{
    // An empty role list tells Qt that everything about the row may have changed.
    rowChanged(uid, {});
}

void TaskListModel::pictureChanged(uint32_t uid)
{
    rowChanged(uid, {Qt::DecorationRole});
}

void TaskListModel::rowChanged(uint32_t uid, const QList<int>& roles)
{
    const int row = rowOfUid(uid);
    if (row < 0)
        return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, roles);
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
    // Dragged ids go out in display order, once each, whatever order the selection gave them in.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    Platform::Array uids;
    QStringList urls;
    for (int row : rows) {
        const uint32_t uid = uidAt(row);
        uids.emplace_back(uid);
        // A task that is gone or has no URL still adds its id, so the text can have fewer lines
        // than there are ids.
        if (auto url = std::dynamic_pointer_cast<RVUrl>(taskWithUid(uid)); url && url->url())
            urls << QString::fromStdString(*url->url());
    }
    // With null, Qt's views start no drag.
    if (uids.empty())
        return nullptr;
    const std::optional<std::string> plist = Platform::propertyListXML(Platform::Value(std::move(uids)));
    if (!plist)
        return nullptr;
    // The caller takes ownership of the returned data.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(TagDragData::taskMimeType), QByteArray::fromStdString(*plist));
    data->setText(urls.join(QLatin1Char('\n')));
    return data;
}
