#pragma once
// The tasks the task list shows, in order, as a list model: one row per task, its file name for display, its
// uid and state as roles. The controller replaces the whole list whenever it rebuilds it. Main thread only.

#include "Model/Records/RVTask.h"

#include <QtCore/QAbstractListModel>

#include <vector>

class VisibleTaskList : public QAbstractListModel {
public:
    enum Role { UidRole = Qt::UserRole + 1, StateRole };

    explicit VisibleTaskList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTasks(std::vector<RVTask::Ptr> tasks);
    const std::vector<RVTask::Ptr>& tasks() const { return _tasks; }
    // Null outside the list.
    RVTask::Ptr taskAt(int row) const;

private:
    std::vector<RVTask::Ptr> _tasks;
};
