// Plain stand-ins for the task list and the tag panel: a list of the visible tasks' names, and an empty panel
// that keeps only its shown or hidden state.
#include "App/AppDelegate.h"
#include "App/VisibleTaskList.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/MainWindowPanes.h"

#include <QtWidgets/QListView>

#include <algorithm>

namespace {

// Reads everything from the application's own model: rows carry their task ids under UidRole, so
// this class keeps no copy of the tasks.
class PlainTaskList : public TaskListPane {
public:
    PlainTaskList(AppDelegate& app, QWidget* parent) : _list(new QListView(parent))
    {
        _list->setObjectName("taskList");
        _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        _list->setUniformItemSizes(true);
        // The view does not take ownership of the model, so the application object has to outlive
        // this pane's use of it.
        _list->setModel(&app.visibleTaskList());
    }

    QWidget* view() const override { return _list; }
    // The controller fills the model itself.
    void setVisibleTasks(const std::vector<RVTask::Ptr>&) override {}
    void updateTaskWithUid(uint32_t uid, bool) override
    {
        // Walks the rows from the top and stops at the first with this id; an id not in the model
        // changes nothing. It costs one lookup per row.
        const QAbstractItemModel* model = _list->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(VisibleTaskList::UidRole).toUInt() == uid) {
                _list->update(index);
                return;
            }
        }
    }
    std::vector<uint32_t> selectedUIDs() const override
    {
        QModelIndexList rows = _list->selectionModel()->selectedRows();
        // The selection model gives rows in no promised order; sorting the indexes puts them in
        // list order, so clicking row 5 and then row 2 yields the ids of rows 2 and 5.
        std::sort(rows.begin(), rows.end());
        std::vector<uint32_t> uids;
        for (const QModelIndex& index : rows)
            uids.push_back(index.data(VisibleTaskList::UidRole).toUInt());
        return uids;
    }
    void deselectAll() override { _list->clearSelection(); }
    std::optional<uint32_t> clickedTask() const override
    {
        const QModelIndex current = _list->currentIndex();
        if (!current.isValid())
            return std::nullopt;
        return current.data(VisibleTaskList::UidRole).toUInt();
    }

private:
    QListView* _list;
};

class EmptyTagPanel : public TagPane {
public:
    explicit EmptyTagPanel(QWidget* parent) : _panel(new QWidget(parent)) { _panel->setObjectName("tagPanel"); }

    QWidget* view() const override { return _panel; }
    bool reloadTagsTable() override { return false; }
    std::vector<RVTag::Ptr> getSelectegTags() override { return {}; }
    void deselectTags() override {}
    bool isTagView(const void*) const override { return false; }
    bool showHideTagsPanel() override
    {
        // isHidden tells the panel's own flag, not whether it is on screen, so the toggle also
        // works while the window is hidden. A shown panel gives hide = true: false is stored and
        // true returned.
        const bool hide = !_panel->isHidden();
        _panel->setHidden(hide);
        Platform::UserDefaults::standardUserDefaults().setObject(!hide, "VisibleTagsPanel");
        return hide;
    }

private:
    QWidget* _panel;
};

} // namespace

std::unique_ptr<TaskListPane> makeTaskListPane(AppDelegate& app, QWidget* parent)
{
    return std::make_unique<PlainTaskList>(app, parent);
}

std::unique_ptr<TagPane> makeTagPane(AppDelegate&, QWidget* parent)
{
    return std::make_unique<EmptyTagPanel>(parent);
}
