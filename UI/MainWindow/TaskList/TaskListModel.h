#pragma once
// The task list's rows: the ids of the visible tasks, in display order. The model holds ids, not tasks; a row's
// task is looked up when it is needed, and a task deleted meanwhile is gone (null). A row is found from its id
// by a binary search over the ids in order, so one task's change repaints one row; a list of a hundred thousand
// rows is taken in two flat arrays, without a node per row. Drags carry every dragged id under "KavoTaskDataType"
// (a property-list array of numbers) and the tasks' URLs as text. Main thread only.

#include "Model/Records/RVTask.h"

#include <QtCore/QAbstractListModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TaskListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UidRole = Qt::UserRole + 1 };

    explicit TaskListModel(QObject* parent = nullptr);

    // Replaces every row (a model reset).
    void setTasks(const std::vector<RVTask::Ptr>& tasks);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    uint32_t uidAt(int row) const { return _rows.at(size_t(row)).uid; }
    // -1 when the task is not shown.
    int rowOfUid(uint32_t uid) const;
    // Null when the task is gone or marked deleted.
    RVTask::Ptr taskWithUid(uint32_t uid) const;
    // Tells the views that this one row changed.
    void taskChanged(uint32_t uid);

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    struct Row {
        uint32_t uid;
        std::weak_ptr<RVTask> task;
    };
    // In display order.
    std::vector<Row> _rows;
    // (id, row), sorted.
    std::vector<std::pair<uint32_t, int>> _rowsByUid;
};
