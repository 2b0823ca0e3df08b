// The visible list: every task neither deleted nor hidden, narrowed by the selected tags, the state filter and
// the search text, sorted by the list's key, and handed to the list model and the windows.
#include "App/AppDelegate.h"

#include "App/Seams/WindowSide.h"
#include "App/Statistics/UsageStatistics.h"
#include "App/TaskList/TaskListFilter.h"
#include "App/TaskList/VisibleTaskList.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <algorithm>

// The rebuild goes through the main thread's runSync, with the filter captured by value. An absent
// filter means that the current one is kept.
void AppDelegate::applyFilter(std::optional<int> filter)
{
    Platform::MainThread::runSync([this, filter] { applyFilterHandler(filter); });
}

void AppDelegate::applyFilterHandler(std::optional<int> filter)
{
    // No sort key has been chosen yet: priority order is taken, and the sort menus are reset to
    // agree with it.
    if (_sortString.empty()) {
        _sortString = TaskListFilter::prioritySortKey;
        _sortAsk = true;
        windows().resetSortMenus();
    }
    // Negative numbers are raised to 0: -1 selects 0, while 3 stays 3.
    if (filter)
        _currentFilter = std::max(*filter, 0);
    _rvVisibleTasks.clear();
    // Without a tasker the list of the last pass is kept and filtered again.
    if (_tasker) {
        _tasker->setAllowCaching(false);
        _rvTasks = _tasker->allTask();
    }
    std::erase_if(_rvTasks,
                  [](const RVTask::Ptr& task) { return task->isDeletedTaskValue() || task->isHiddenTask().toBool(); });
    TaskListFilter::sortTasks(_rvTasks, _sortString, _sortAsk);
    // Taken from the sorted list in its order: sorted the same way.
    _rvVisibleTasks = sortByTags();
    if (_currentFilter != TaskListFilter::All)
        std::erase_if(_rvVisibleTasks,
                      [this](const RVTask::Ptr& task) { return !TaskListFilter::matchesState(*task, _currentFilter); });
    // Publishes the list too, so the model and the windows get it once, after all the narrowing.
    doSearch();
}

void AppDelegate::applyFilterAfterCompleteTask()
{
    // The tags come first, because applyFilter narrows by the tagger's selected tags.
    reloadTagsTable();
    applyFilter();
}

void AppDelegate::filterSwitcherMenuAction(int tag)
{
    // Only the control is set here; no filter is applied in this method.
    windows().setStateFilterControl(tag);
}

void AppDelegate::validateFilterMenu()
{
    windows().hideSeedingFilterItem();
    windows().showFilterSeeding(false);
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    // Written only when absent, so a stored value survives.
    if (defaults.objectForKey("FilterItemSeeding").isAbsent()) {
        defaults.setObject(false, "FilterItemSeeding");
        defaults.synchronize();
    }
}

std::vector<RVTask::Ptr> AppDelegate::sortByTags()
{
    // With no tagger there is no selection to narrow by, and the whole sorted list passes.
    if (!_tagger)
        return _rvTasks;
    return TaskListFilter::withAnyTag(_rvTasks, _tagger->selectedTags());
}

void AppDelegate::doSearch()
{
    // An empty text leaves the list as it is, but the list is still published.
    const std::string text = windows().searchString();
    if (!text.empty())
        _rvVisibleTasks = TaskListFilter::search(_rvVisibleTasks, text);
    refreshCollectionView();
}

void AppDelegate::refreshCollectionView()
{
    visibleTaskList().setTasks(_rvVisibleTasks);
    windows().setVisibleTasks(_rvVisibleTasks);
    windows().compactInitView();
}

void AppDelegate::searchAction()
{
    statistics().quenloSendEventWithStringValue("StartTaskSearch", "");
    if (reloadTagsTable())
        doSearch();
    else
        applyFilter();
}

VisibleTaskList& AppDelegate::visibleTaskList()
{
    // Made on first use and kept, so later calls return the same model.
    if (!_visibleTaskList)
        _visibleTaskList = std::make_shared<VisibleTaskList>();
    return *_visibleTaskList;
}
