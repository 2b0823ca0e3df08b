// The main window's two panes: the task list of row presenters and the tag panel, each behind its face.
#include "UI/MainWindow/MainWindowPanes.h"

#include "App/Seams/TagPanelFace.h"
#include "App/Seams/TaskListFace.h"
#include "App/Session/TaskSession.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "UI/MainWindow/TagPanel/TagPanel.h"
#include "UI/MainWindow/TaskList/TaskListManager.h"

namespace {

// Adapts TaskListManager to the pane interface; apart from the row actions set up in the
// constructor, the methods forward to it. The callbacks keep references to the task face and the
// statistics, so both must outlive the pane.
class RowTaskList : public TaskListPane {
public:
    RowTaskList(TaskListFace& tasks, UsageStatistics& statistics, QWidget* parent) : _list(tasks.visibleTasks(), parent)
    {
        TaskRowActions& rows = _list.hooks().rows;
        // The session is asked for at each click, not stored, so the callback uses whatever the
        // face answers at that time.
        rows.startTask = [&tasks](uint32_t uid) { tasks.session().TaskStart(uid); };
        rows.stopTask = [&tasks](uint32_t uid) { tasks.session().singleTaskStop(uid); };
        rows.editTask = [&tasks](uint32_t uid) { tasks.session().editTask(uid); };
        rows.sendUsageEvent = [&statistics](const std::string& name, const std::string& value) {
            statistics.quenloSendEventWithStringValue(name, value);
        };
    }

    QWidget* view() const override { return _list.taskList(); }
    void reloadData() override { _list.reloadData(); }
    int rowCount() const override { return _list.model().rowCount(); }
    void updateTaskWithUid(uint32_t uid, bool force) override { _list.updateTaskWithUid(uid, force); }
    std::vector<uint32_t> selectedUIDs() const override { return _list.selectedUIDs(); }
    void deselectAll() override { _list.deselectAll(); }
    void selectAndShow(const std::vector<uint32_t>& uids) override { _list.selectAndShow(uids); }
    std::optional<uint32_t> clickedTask() const override { return _list.clickedTask(); }
    const RVTaskView* getViewByUID(uint32_t uid) const override { return _list.getViewByUID(uid); }
    // The same object the constructor filled. Callers should set single hooks, since replacing the
    // whole would drop the row actions.
    TaskListHooks& hooks() override { return _list.hooks(); }
    // Gives access to the manager's signals; the controller connects to selection, click and move
    // through it.
    const TaskListManager& list() const override { return _list; }
    std::vector<RVTask::Ptr> getSelectegTasksForQL() const override { return _list.getSelectedTasksForQL(); }
    QRect getRectForBeginQuickLookPanel() const override { return _list.rectForBeginQuickLookPanel(); }

private:
    TaskListManager _list;
};

// Joins the tag panel to the application in both directions: selected tags go to the view state,
// and reload requests come back to the table.
class TagTable : public TagPane {
public:
    TagTable(TagPanelFace& tags, TaskListFace& tasks, QWidget* parent, std::function<void()> deselectTasks)
        : _panel(new TagPanel(tags, std::move(deselectTasks), parent))
    {
        // The application's view of the selected tags follows the rows; the table follows its reloads.
        TagPanel* panel = _panel;
        // The panel is the context object of both connections, so Qt drops them when it is deleted
        // and no callback reaches a dead panel.
        QObject::connect(panel, &TagPanel::tagsSelected, panel,
                         [&tasks](const std::vector<RVTag::Ptr>& tags) { tasks.viewState().setSelectedTags(tags); });
        VisibleTasks& visible = tasks.visibleTasks();
        QObject::connect(&visible, &VisibleTasks::tagsTableReloadRequested, panel,
                         [panel] { panel->reloadTagsTable(); });
    }

    // The panel listens to the application: it goes with the pane, though the window it sits in stays.
    ~TagTable() override { delete _panel; }

    QWidget* view() const override { return _panel; }
    void deselectTags() override { _panel->deselectTags(); }
    bool showHideTagsPanel() override { return _panel->showHideTagsPanel(); }

private:
    // Owned here although it also has a Qt parent. Deleting it first removes it from the parent,
    // so it is not deleted twice; the pane must therefore go before the parent window does.
    TagPanel* _panel;
};

} // namespace

std::unique_ptr<TaskListPane> makeTaskListPane(TaskListFace& tasks, UsageStatistics& statistics, QWidget* parent)
{
    return std::make_unique<RowTaskList>(tasks, statistics, parent);
}

// `deselectTasks` is handed to the panel and kept with it, so whatever it captures must live as
// long as the pane. The controller passes its own deselectAll() and resets the pane in its
// destructor.
std::unique_ptr<TagPane> makeTagPane(TagPanelFace& tags, TaskListFace& tasks, QWidget* parent,
                                     std::function<void()> deselectTasks)
{
    return std::make_unique<TagTable>(tags, tasks, parent, std::move(deselectTasks));
}
