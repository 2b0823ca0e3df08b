#pragma once
// The main window's task list as its list model holds the rows: what the user sees, in order.

#include "UI/MainWindow/MainWindowController.h"
#include "UI/MainWindow/MainWindowPanes.h"
#include "UI/MainWindow/TaskList/TaskListModel.h"

#include <QtWidgets/QListView>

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

} // namespace MainWindowTests
