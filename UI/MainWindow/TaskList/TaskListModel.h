#pragma once
// The task list's rows: the visible tasks in display order, as the list's rebuild shared them (tasks and ids side
// by side), so that a reset of a hundred thousand rows reads no record and counts no reference per row. A row's
// task is read when it is needed, and a task marked deleted meanwhile is gone (null). A row is found from its id by
// a binary search over the ids in order, so one task's change repaints one row. Drags carry every dragged id under
// "KavoTaskDataType" (a property-list array of numbers) and the tasks' URLs as text. Between resets it follows the
// visible list's own word of what one change did (rows inserted, removed or moved), taking its rows then. Main
// thread only.

#include "App/TaskList/VisibleRows.h"
#include "Model/Records/RVTask.h"

#include <QtCore/QAbstractListModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VisibleTasks;

class TaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UidRole = Qt::UserRole + 1 };

    // `rows` outlives the model.
    explicit TaskListModel(const VisibleTasks& rows, QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void setTasks(std::shared_ptr<const VisibleRows> rows);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    uint32_t uidAt(int row) const { return _rows->uids.at(size_t(row)); }
    // -1 when the task is not shown.
    int rowOfUid(uint32_t uid) const;
    // Null when the task is gone or marked deleted.
    RVTask::Ptr taskWithUid(uint32_t uid) const;
    // Tells the views that this one row changed.
    void taskChanged(uint32_t uid);
    // Tells the views that this one row's picture changed, and nothing else of it.
    void pictureChanged(uint32_t uid);

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    void rowChanged(uint32_t uid, const QList<int>& roles);
    // Whether the rows held are those the list had before its change: the change's rows are in range, and the
    // list's rows are as many as those held and `grown` more. When not, the rows are reset to the list's.
    bool follows(bool inRange, int grown);
    // The visible list's rows now, after one change to those held.
    void takeRows();
    // The index of every row, made anew.
    void indexRows();
    // The index after one change of the rows, told as the list tells it: only the entries of rows that changed
    // place are written, and no sort of every row.
    void indexInserted(int first, int count);
    void indexRemoved(int first, int count);
    void indexMoved(int from, int to);

    const VisibleTasks& _visible;
    std::shared_ptr<const VisibleRows> _rows;
    // Each row's id in the high half and its row in the low half, sorted by id (an id is listed once; one listed
    // twice is found at one of its rows).
    std::vector<uint64_t> _rowsByUid;
};
