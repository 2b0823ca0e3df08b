#pragma once
// The main window's task list as its list model holds the rows: what the user sees, in order.

#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskList/TaskListModel.h"

#include <QtWidgets/QListView>

#include <algorithm>
#include <vector>

namespace MainWindowTests {

inline const TaskListModel& taskRows(const KavoMainWindowController& controller)
{
    return *qobject_cast<const TaskListModel*>(qobject_cast<QListView*>(controller.taskManager()->view())->model());
}

// The task of a shown row; null when it is gone.
inline RVTask::Ptr taskAtRow(const KavoMainWindowController& controller, int row)
{
    const TaskListModel& rows = taskRows(controller);
    return rows.taskWithUid(rows.uidAt(row));
}

// Selects the rows of the tasks with these ids, and only them.
inline void selectTaskRows(const KavoMainWindowController& controller, const std::vector<uint32_t>& uids)
{
    auto* list = qobject_cast<QListView*>(controller.taskManager()->view());
    list->clearSelection();
    const TaskListModel& rows = taskRows(controller);
    for (int row = 0; row < rows.rowCount(); ++row)
        if (std::find(uids.begin(), uids.end(), rows.uidAt(row)) != uids.end())
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
}

} // namespace MainWindowTests
