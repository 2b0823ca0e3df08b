#pragma once
// The task list's visible tasks: every task neither deleted nor hidden, narrowed by the selected tags, the state
// filter and the search text, sorted by the list's key. Its sources (the task and tag managers, whose selected tags
// it follows) are the controller's, handed in. Main thread only, except applyFilter, which
// from another thread runs on the main thread and waits.
//
// applyFilter fetches every task and rebuilds the list at once, for callers that read the list right after.
// followNewTasks rebuilds it from the tasks of the last rebuild and those made since, a slice per pass of the main
// loop (a store may hold a hundred thousand tasks), and shows the result when it is done: for a change of the
// filter, sort, tags or search, the priorities or deletions.
// Until then the list shows the rows of the last rebuild, and the windows keep the selection by task id.
//
// Between rebuilds the rows follow what the session announces (tasks added, a task changed, a pass of progress):
// each change inserts, removes, moves or shows anew the rows it concerns, placed by the filter and the sort as a
// rebuild would place them. Only the search text, whose rows go in two groups, asks for a rebuild instead.
//
// The one source of the task list's rows: the list model shares visibleRows; visibleTasksChanged tells the windows
// that it was rebuilt, the row signals what one change did to it.

#include "App/TaskList/ListRebuild.h"
#include "App/TaskList/TaskListFilter.h"
#include "App/TaskList/VisibleRows.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <QtCore/QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class KavoTagger;
class KavoTasker;
class ViewState;

namespace Platform {
class ObjectContext;
} // namespace Platform

class VisibleTasks : public QObject {
    Q_OBJECT
public:
    // The task and tag managers are over the store opened before.
    VisibleTasks(KavoTasker& tasker, KavoTagger& tagger, const ViewState& view);
    ~VisibleTasks() override;
    VisibleTasks(const VisibleTasks&) = delete;
    VisibleTasks& operator=(const VisibleTasks&) = delete;

    // Rebuilds the visible list: the state filter (0-4; none keeps the current one, a negative one is 0), the
    // selected tags, the sort, then the search.
    void applyFilter(std::optional<int> filter = std::nullopt);
    // The same rows as applyFilter(filter), built a slice at a time from the tasks of the last rebuild and those the
    // task manager made since; the windows hear of them when they are done. The filter is current at once. Any
    // rebuild asked for meanwhile replaces it. Until applyFilter has fetched the tasks once, it is applyFilter.
    void followNewTasks(std::optional<int> filter = std::nullopt);
    // The tag table counts the finished tasks' tags anew; their rows followed their change already.
    void reloadTagsAfterCompleteTask();
    // The stored tasks as they are loaded: all of them visible, the filter back to all.
    void loadTasks(std::vector<RVTask::Ptr> tasks);
    // The filter menu's item: the main window switches to its filter.
    void filterSwitcherMenuAction(int tag);
    // No task seeds: the seeding filter stays hidden.
    void validateFilterMenu();
    // The tasks of rvTasks that carry a selected tag, all of them when none is selected.
    std::vector<RVTask::Ptr> sortByTags() const;
    // Narrows the visible list by the search field's text, then shows it; during a rebuild in slices, starts that
    // over with the text.
    void doSearch();
    // Tells the windows that the visible list changed (visibleTasksChanged).
    void refreshCollectionView();
    void searchAction();

    // ---- What the session announces (VisibleRowChanges.cpp); the application connects them ----
    // Tasks were made: those the task manager made since join the list, each at its place in the sort. Several in
    // one call make one insert when they land together, else one reset of the rows.
    void tasksAdded(const std::vector<uint32_t>& uids);
    // The task changed: its row is shown anew, moved, removed or inserted as the filter and the sort now place it.
    void taskChanged(uint32_t uid);
    // The progress of one pass of the engine's events: each task as taskChanged, the rows left in place told of
    // at once.
    void tasksProgressed(const std::vector<uint32_t>& uids);

    // The tag table reloads its rows and reselects the tag manager's selected tags that still exist
    // (tagsTableReloadRequested). Whether its reload rebuilt the list; when not, the caller rebuilds it itself.
    bool reloadTagsTable();

    const std::string& sortString() const { return _sortString; }
    void setSortString(std::string key) { _sortString = std::move(key); }
    bool sortAsk() const { return _sortAsk; }
    void setSortAsk(bool ascending) { _sortAsk = ascending; }
    int currentFilter() const { return _currentFilter; }
    void setCurrentFilter(int filter) { _currentFilter = filter; }
    // Every task neither deleted nor hidden, sorted, as the last rebuild left them.
    const std::vector<RVTask::Ptr>& rvTasks() const { return _rvTasks; }
    // The tasks the list shows, in order.
    const std::vector<RVTask::Ptr>& rvVisibleTasks() const { return _visible->tasks; }
    // The same with their ids, as they are now: a later rebuild or search makes new rows.
    std::shared_ptr<const VisibleRows> visibleRows() const { return _visible; }
    // Whether the store held any task not marked deleted, hidden ones too, at the last rebuild.
    bool storeHeldTasks() const { return !_stored.empty(); }
    // A rebuild of followNewTasks is under way.
    bool isFollowing() const { return _following != nullptr; }

signals:
    // The visible list was rebuilt: the task list model reads it anew, the compact window rebuilds its list.
    void visibleTasksChanged();
    // What one change did to the rows, told once visibleRows holds its result: `count` rows from `first` are new,
    // or gone; the row at `from` is now at `to`; the tasks' rows stay where they are and are to be shown anew.
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    void rowMoved(int from, int to);
    void rowsChanged(const std::vector<uint32_t>& uids);
    // The user searched the task list.
    void searchStarted();
    // The main window is to switch to the state filter (100/101: the view mode).
    void stateFilterRequested(int filter);
    // The seeding filter's items are to stay disabled and hidden.
    void seedingFilterHideRequested();
    // What the tag table follows: reloadTagsTable.
    void tagsTableReloadRequested();

private:
    // The sort's first key and the filter asked for (none keeps the current one). The key is empty only from
    // launch until the sort menus are made; they read their own state from the settings then, and never hand
    // over an empty key, so the default it falls back to is no news for them.
    void takeFilter(std::optional<int> filter);
    void applyFilterHandler(std::optional<int> filter);
    ListRebuild::Settings rebuildSettings() const;
    void followSlice(uint64_t run);
    void show(ListRebuild& rebuild);

    // Whether the rows follow the task manager's store (a rebuild fetched its tasks).
    bool followsStore() const;
    // What the session announced while a rebuild was under way, placed once it is shown.
    void catchUp();
    void insertNewTasks();
    // Places one task; true when its row stays where it is (rowsChanged tells of it).
    bool placeTask(uint32_t uid);
    // One task's row leaving its place (`from`), coming to `to` among the other rows, or both (npos: not at all).
    struct RowEdit {
        size_t from;
        size_t to;
        RVTask::Ptr task;
    };
    static void applyEdit(VisibleRows& rows, const RowEdit& edit);
    // Makes the edited rows the visible ones. The rows shared before stay as they are while anyone holds them; once
    // their holders took the edited ones, they are brought up to date and edited next, instead of a copy of every
    // row per edit.
    void editRows(const RowEdit& edit);
    // The rows made anew (a rebuild, a search, tasks added).
    void replaceRows(std::shared_ptr<VisibleRows> rows);
    int rowOf(uint32_t uid) const;
    // The rows of the pass's tasks not placed yet, in order.
    std::vector<size_t> unplacedRows() const;
    // Whether the row still goes between its neighbours, the rows `unplaced` left out.
    bool inOrderAt(size_t row, const TaskListFilter::Sorting& sorting, const std::vector<size_t>& unplaced) const;
    // Whether the task belongs in the rows: still stored, neither deleted nor hidden, let through by the selected
    // tags and the state filter.
    bool shows(const RVTask& task) const;
    // Whether `a` goes before `b` in the sort, as a rebuild orders them.
    bool before(const RVTask& a, const RVTask& b, const TaskListFilter::Sorting& sorting) const;
    // Where the task goes among `rows`: after every row that does not go after it.
    // The rows `skipped` (in order) are left out: the task's own and those of its pass not placed yet. The place
    // is a row of `rows`, before the first row not skipped that goes after the task.
    size_t placeAmong(const std::vector<RVTask::Ptr>& rows, const RVTask& task, const TaskListFilter::Sorting& sorting,
                      const std::vector<size_t>& skipped) const;
    // The task's place in _stored, the sort's last tie-break (npos: not stored).
    size_t storedAt(uint32_t uid) const;
    void storedGrew(size_t from);

    KavoTasker& _tasker;
    KavoTagger& _tagger;
    const ViewState& _view;
    // Empty until the first rebuild, which starts with the priority order.
    std::string _sortString;
    bool _sortAsk = true;
    int _currentFilter = 0;
    std::vector<RVTask::Ptr> _rvTasks;
    std::shared_ptr<VisibleRows> _visible;
    // The visible rows before the last edit, and that edit (none after rows made anew).
    std::shared_ptr<VisibleRows> _former;
    // The tasks of the pass being placed that are not placed yet, by id: their rows may stand where they no longer
    // go, so placing another task does not look at them.
    std::vector<uint32_t> _unplaced;
    RowEdit _sinceFormer{};
    // The store's tasks not marked deleted as the last rebuild found them, as the task manager ordered them, then
    // those it made since; and the store they were fetched from (none before the first fetch).
    std::vector<RVTask::Ptr> _stored;
    const Platform::ObjectContext* _storedFrom = nullptr;
    std::unique_ptr<ListRebuild> _following;
    // Tells a slice of a replaced rebuild from one of the current rebuild.
    uint64_t _followRun = 0;
    // Counts the rebuilds asked for, so that a reload of the tag table can tell whether it made one.
    uint64_t _rebuildsAsked = 0;
    // Each task's place in _stored, made when a tie in the sort first asks for it.
    mutable std::unordered_map<uint32_t, size_t> _storedAt;
    mutable bool _storedAtMade = false;
    // Announced while a rebuild was under way: tasks made, and the tasks that changed.
    bool _addedDuringRebuild = false;
    std::vector<uint32_t> _changedDuringRebuild;
};
