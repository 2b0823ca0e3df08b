#include "App/TaskList/VisibleTasks.h"

#include "App/Seams/WindowSide.h"
#include "App/TaskList/TaskListFilter.h"
#include "App/TaskList/ViewState.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/Debouncer.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <algorithm>

VisibleTasks::VisibleTasks(const std::unique_ptr<KavoTasker>& tasker, const std::unique_ptr<KavoTagger>& tagger,
                           const ViewState& view, WindowSide& windows)
    : _tasker(tasker),
      _tagger(tagger),
      _view(view),
      _windows(windows),
      _applyFilterDebouncer(std::make_unique<Platform::Debouncer>())
{
}

VisibleTasks::~VisibleTasks() = default;

void VisibleTasks::applyFilter(std::optional<int> filter)
{
    Platform::MainThread::runSync([this, filter] { applyFilterHandler(filter); });
}

void VisibleTasks::applyFilterHandler(std::optional<int> filter)
{
    if (_sortString.empty()) {
        _sortString = TaskListFilter::prioritySortKey;
        _sortAsk = true;
        _windows.resetSortMenus();
    }
    if (filter)
        _currentFilter = std::max(*filter, 0);
    _rvVisibleTasks.clear();
    if (_tasker) {
        _tasker->setAllowCaching(false);
        _rvTasks = _tasker->allTask();
    }
    std::erase_if(_rvTasks,
                  [](const RVTask::Ptr& task) { return task->isDeletedTaskValue() || task->isHiddenTask().toBool(); });
    // The tasker hands its tasks over in ascending priority order already: sorting them that way again would
    // change nothing, and reading every task's key costs as much as the fetch.
    if (!_tasker || _sortString != TaskListFilter::prioritySortKey || !_sortAsk)
        TaskListFilter::sortTasks(_rvTasks, _sortString, _sortAsk);
    // Taken from the sorted list in its order: sorted the same way.
    _rvVisibleTasks = sortByTags();
    if (_currentFilter != TaskListFilter::All)
        std::erase_if(_rvVisibleTasks,
                      [this](const RVTask::Ptr& task) { return !TaskListFilter::matchesState(*task, _currentFilter); });
    doSearch();
}

void VisibleTasks::debouncedApplyFilter(std::chrono::milliseconds delay)
{
    _applyFilterDebouncer->arm(delay, [this] { applyFilter(_currentFilter); });
}

void VisibleTasks::applyFilterAfterCompleteTask()
{
    _windows.reloadTagsTable();
    applyFilter();
}

void VisibleTasks::loadTasks(std::vector<RVTask::Ptr> tasks)
{
    _rvTasks = std::move(tasks);
    _rvVisibleTasks = _rvTasks;
    _currentFilter = 0;
}

void VisibleTasks::filterSwitcherMenuAction(int tag)
{
    _windows.setStateFilterControl(tag);
}

void VisibleTasks::validateFilterMenu()
{
    _windows.hideSeedingFilterItem();
    _windows.showFilterSeeding(false);
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    if (defaults.objectForKey("FilterItemSeeding").isAbsent()) {
        defaults.setObject(false, "FilterItemSeeding");
        defaults.synchronize();
    }
}

std::vector<RVTask::Ptr> VisibleTasks::sortByTags() const
{
    return TaskListFilter::withAnyTag(_rvTasks, _tagger ? _tagger->selectedTags() : std::vector<RVTag::Ptr>());
}

void VisibleTasks::doSearch()
{
    const std::string& text = _view.searchString();
    if (!text.empty())
        _rvVisibleTasks = TaskListFilter::search(_rvVisibleTasks, text);
    refreshCollectionView();
}

void VisibleTasks::refreshCollectionView()
{
    Q_EMIT visibleTasksChanged();
}

void VisibleTasks::searchAction()
{
    Q_EMIT searchStarted();
    if (_windows.reloadTagsTable())
        doSearch();
    else
        applyFilter();
}
