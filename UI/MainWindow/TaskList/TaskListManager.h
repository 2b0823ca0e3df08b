#pragma once
// The main window's task list: the controller's visible tasks, read at each reload and followed change by change
// between reloads, as rows of task ids, their view and the row presenters. It keeps the selection as task ids in row
// order and restores it by id across reloads, tells the application of selection changes and context clicks, and
// refreshes single rows by task id. Presenters exist only for rows that have been painted since the last scroll or
// reload, so a long list costs what a screenful costs. Main thread only, except reloadData.

#include "Model/Records/RVTask.h"
#include "UI/MainWindow/TaskList/RVTaskOutlineView.h"
#include "UI/MainWindow/TaskList/RVTaskView.h"
#include "UI/MainWindow/TaskList/TaskListModel.h"
#include "UI/MainWindow/TaskList/TaskPictures.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QMenu;
class VisibleTasks;

// What the list asks of the application; an empty function is a question the application does not answer.
struct TaskListHooks {
    // The preview panel: toggled by Space, refreshed or closed as the selection changes.
    std::function<void()> quickLookAction;
    std::function<void()> quickLookReload;
    std::function<void()> quickLookOrderOut;
    // The first selected task, none when nothing is selected.
    std::function<void(std::optional<uint32_t> uid)> selectedTaskDidChange;
    // The context menu for a click at a screen position; null for none.
    std::function<QMenu*(QPoint globalPosition)> menuForEvent;
    // Opening finished files and the usage event after it; openFile defaults to the desktop's opener.
    TaskRowActions rows;
};

class TaskListManager : public QObject, private TaskRowHost {
    Q_OBJECT
public:
    // The rows are `rows`' visible tasks, which must outlive the list. The view is made as a child of `parent`. A
    // finished row's picture is looked at again when painted `pictureRecheckAge` after the last look.
    explicit TaskListManager(const VisibleTasks& rows, QWidget* parent = nullptr,
                             std::chrono::milliseconds pictureRecheckAge = TaskPictures::defaultRecheckAge);
    ~TaskListManager() override;

    RVTaskOutlineView* taskList() const { return _view; }
    TaskListModel& model() { return _model; }
    const TaskListModel& model() const { return _model; }
    TaskListHooks& hooks() { return _hooks; }

    // Shows the visible tasks as they are now, keeping the selected ids selected. From any thread; the work is done
    // on the main thread (at once when called there).
    void reloadData();
    // Refreshes the task's row when it is shown; other rows are left alone.
    void updateTaskWithUid(uint32_t uid, bool force);

    const std::vector<uint32_t>& selectedUIDs() const { return _selectedUids; }
    void deselectAll();
    // The selected tasks in row order (tasks gone meanwhile left out).
    std::vector<RVTask::Ptr> getSelectedTasks() const;
    // Selects exactly the shown rows whose ids are given.
    void setSelectedTasks(const std::vector<uint32_t>& uids);
    // As setSelectedTasks, then the last of these rows shown is scrolled into view.
    void selectAndShow(const std::vector<uint32_t>& uids);
    // The selected tasks whose file is there, for the preview panel.
    std::vector<RVTask::Ptr> getSelectedTasksForQL() const;
    // The task of the row last context-clicked; none when it was no row.
    std::optional<uint32_t> clickedTask() const;
    // Where the preview panel zooms from: the icon of the lowest selected row in screen coordinates; null when
    // that row is scrolled out of sight.
    QRect rectForBeginQuickLookPanel() const;

    // The presenter of a shown row; null for rows not shown.
    RVTaskView* getViewByUID(uint32_t uid) const;
    size_t presenterCount() const { return _presenters.size(); }

signals:
    // The selected ids changed (selectedUIDs).
    void selectionChanged();
    // A row, or no row, was context-clicked (clickedTask); comes before its menu is made.
    void taskClicked();
    // The task's row moved, without a reload, to where the sort and the filter now place it.
    void taskMoved(uint32_t uid);

private:
    RVTaskView* presenterForRow(int row) override;
    RVTask::Ptr taskForRow(int row) const override;
    void rowPainted(int row) override;
    void rowChanged(int row) override;
    void contextMenuRequested(int row, QPoint globalPosition) override;
    void quickLookRequested() override;

    void reloadNow();
    void selectionDidChange();
    // Drops the presenters of rows out of sight.
    void keepShownPresenters();

    TaskListModel _model;
    // Deleted with the list unless its parent widget went first.
    QPointer<RVTaskOutlineView> _view;
    TaskListHooks _hooks;
    const VisibleTasks& _rows;
    std::vector<uint32_t> _selectedUids;
    std::unordered_map<uint32_t, std::unique_ptr<RVTaskView>> _presenters;
    int _clickedRow = -1;
    std::optional<uint32_t> _clickedUid;
    // After the model, whose tasks keep the pictures.
    TaskPictures _pictures;
};
