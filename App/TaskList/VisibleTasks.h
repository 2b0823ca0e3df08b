#pragma once
// The task list's visible tasks: every task neither deleted nor hidden, narrowed by the selected tags, the state
// filter and the search text, sorted by the list's key. Its sources (the task and tag managers, whose selected tags
// it follows) are the controller's, handed in. Main thread only, except applyFilter, which
// from another thread runs on the main thread and waits.
//
// applyFilter fetches every task and rebuilds the list at once, for callers that read the list right after.
// followNewTasks rebuilds it from the tasks of the last rebuild and those made since, a slice per pass of the main
// loop (a store may hold a hundred thousand tasks), and shows the result when it is done: for every change the
// person or the application makes (a filter, sort, tag or search, priorities, states, deletions, added tasks).
// Until then the list shows the rows of the last rebuild, and the windows keep the selection by task id.
//
// The one source of the task list's rows: the list model shares visibleRows, and visibleTasksChanged tells the
// windows when it changed.

#include "App/TaskList/ListRebuild.h"
#include "App/TaskList/VisibleRows.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <QtCore/QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KavoTagger;
class KavoTasker;
class ViewState;

namespace Platform {
class Debouncer;
class ObjectContext;
} // namespace Platform

class VisibleTasks : public QObject {
    Q_OBJECT
public:
    // The task and tag managers are made when launch opens the store: none before.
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
    // Runs followNewTasks once, `delay` after the last call.
    void debouncedApplyFilter(std::chrono::milliseconds delay);
    // The completed filter shows a finished task a moment after it finished.
    void applyFilterAfterCompleteTask();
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

    // The tag table reloads its rows and reselects the tag manager's selected tags that still exist
    // (tagsTableReloadRequested). Whether its reload rebuilt the list; when not, the caller rebuilds it itself.
    bool reloadTagsTable();
    // The tag table deselects every row when `sender` is one of its views (deselectTagsRequested).
    void deselectTags(const void* sender);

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
    // The user searched the task list.
    void searchStarted();
    // The main window is to switch to the state filter (100/101: the view mode).
    void stateFilterRequested(int filter);
    // The seeding filter's items are to stay disabled and hidden.
    void seedingFilterHideRequested();
    // What the tag table follows: reloadTagsTable and deselectTags.
    void tagsTableReloadRequested();
    void deselectTagsRequested(const void* sender);

private:
    // The sort's first key and the filter asked for (none keeps the current one). The key is empty only from
    // launch until the sort menus are made; they read their own state from the settings then, and never hand
    // over an empty key, so the default it falls back to is no news for them.
    void takeFilter(std::optional<int> filter);
    void applyFilterHandler(std::optional<int> filter);
    ListRebuild::Settings rebuildSettings() const;
    void followSlice(uint64_t run);
    void show(ListRebuild& rebuild);

    KavoTasker& _tasker;
    KavoTagger& _tagger;
    const ViewState& _view;
    // Empty until the first rebuild, which starts with the priority order.
    std::string _sortString;
    bool _sortAsk = true;
    int _currentFilter = 0;
    std::vector<RVTask::Ptr> _rvTasks;
    std::shared_ptr<const VisibleRows> _visible;
    // The store's tasks not marked deleted as the last rebuild found them, as the task manager ordered them, then
    // those it made since; and the store they were fetched from (none before the first fetch).
    std::vector<RVTask::Ptr> _stored;
    const Platform::ObjectContext* _storedFrom = nullptr;
    std::unique_ptr<ListRebuild> _following;
    // Tells a slice of a replaced rebuild from one of the current rebuild.
    uint64_t _followRun = 0;
    // Counts the rebuilds asked for, so that a reload of the tag table can tell whether it made one.
    uint64_t _rebuildsAsked = 0;
    std::unique_ptr<Platform::Debouncer> _applyFilterDebouncer;
};
