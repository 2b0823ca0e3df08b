#pragma once
// The two panes the main window places by name: the task list and the tag panel. The window knows them only
// through these faces. Main thread only.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"
#include "UI/MainWindow/TaskList/TaskListManager.h"

#include <QtCore/QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RVTaskView;
class QWidget;
class TagPanelFace;
class TaskListFace;
class UsageStatistics;

class TaskListPane {
public:
    virtual ~TaskListPane() = default;
    virtual QWidget* view() const = 0;
    // Shows the controller's visible tasks as they are now, in order; the selection is kept by id.
    virtual void reloadData() = 0;
    // The rows shown.
    virtual int rowCount() const = 0;
    // Refreshes the task's row when it is shown.
    virtual void updateTaskWithUid(uint32_t uid, bool force) = 0;
    // The selected tasks' ids in list order.
    virtual std::vector<uint32_t> selectedUIDs() const = 0;
    virtual void deselectAll() = 0;
    // Selects exactly the shown rows of these tasks and scrolls the last one shown into view.
    virtual void selectAndShow(const std::vector<uint32_t>& uids) = 0;
    // The row last clicked; none when no row was clicked.
    virtual std::optional<uint32_t> clickedTask() const = 0;
    // The presenter of a shown row; null for a row not shown.
    virtual const RVTaskView* getViewByUID(uint32_t uid) const = 0;
    // What the list asks of the application (preview, selection, context menu).
    virtual TaskListHooks& hooks() = 0;
    // The list itself, whose signals tell of selection changes and context clicks.
    virtual const TaskListManager& list() const = 0;
    // The selected tasks whose file is there, for the preview panel.
    virtual std::vector<RVTask::Ptr> getSelectegTasksForQL() const = 0;
    // Where the preview panel opens from, in screen coordinates; empty when unknown.
    virtual QRect getRectForBeginQuickLookPanel() const = 0;
};

class TagPane {
public:
    virtual ~TagPane() = default;
    virtual QWidget* view() const = 0;
    virtual void deselectTags() = 0;
    // Hides the panel when shown and shows it when hidden, keeping the choice; true when it is now hidden.
    virtual bool showHideTagsPanel() = 0;
};

// The faces must outlive the panes.
std::unique_ptr<TaskListPane> makeTaskListPane(TaskListFace& tasks, UsageStatistics& statistics, QWidget* parent);
// `deselectTasks` clears the task list's selection.
std::unique_ptr<TagPane> makeTagPane(TagPanelFace& tags, TaskListFace& tasks, QWidget* parent,
                                     std::function<void()> deselectTasks);
