#include "App/TaskList/VisibleTasks.h"

#include "App/TaskList/TaskListFilter.h"
#include "App/TaskList/ViewState.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <iterator>

namespace {

// A rebuild that follows new tasks works this long in one pass of the main loop.
constexpr std::chrono::milliseconds kFollowSlice{10};

} // namespace

VisibleTasks::VisibleTasks(KavoTasker& tasker, KavoTagger& tagger, const ViewState& view)
    : _tasker(tasker), _tagger(tagger), _view(view), _visible(std::make_shared<VisibleRows>())
{
}

VisibleTasks::~VisibleTasks() = default;

void VisibleTasks::applyFilter(std::optional<int> filter)
{
    ++_rebuildsAsked;
    Platform::MainThread::runSync([this, filter] { applyFilterHandler(filter); });
}

void VisibleTasks::takeFilter(std::optional<int> filter)
{
    if (_sortString.empty()) {
        _sortString = TaskListFilter::prioritySortKey;
        _sortAsk = true;
    }
    if (filter)
        _currentFilter = std::max(*filter, 0);
}

void VisibleTasks::applyFilterHandler(std::optional<int> filter)
{
    takeFilter(filter);
    _following.reset();
    // Every task is fetched as it is now.
    _addedDuringRebuild = false;
    _changedDuringRebuild.clear();
    std::vector<RVTask::Ptr> tasks;
    if (_tasker.managedObjectContext()) {
        _tasker.setAllowCaching(false);
        tasks = _tasker.allTask();
        // Every task made so far is in the fetch.
        _tasker.takeNewTasks();
    } else {
        tasks = std::move(_rvTasks);
    }
    ListRebuild rebuild(tasks, rebuildSettings());
    rebuild.run();
    _storedFrom = _tasker.managedObjectContext();
    show(rebuild);
}

ListRebuild::Settings VisibleTasks::rebuildSettings() const
{
    return {_sortString,
            _sortAsk,
            _tasker.managedObjectContext() != nullptr,
            _currentFilter,
            _tagger.selectedTags(),
            _view.searchString()};
}

void VisibleTasks::show(ListRebuild& rebuild)
{
    _stored = std::move(rebuild.stored());
    _rvTasks = std::move(rebuild.rvTasks());
    replaceRows(std::make_shared<VisibleRows>(std::move(rebuild.visible())));
    _storedAtMade = false;
    refreshCollectionView();
}

void VisibleTasks::followNewTasks(std::optional<int> filter)
{
    ++_rebuildsAsked;
    if (!_storedFrom || _storedFrom != _tasker.managedObjectContext()) {
        applyFilter(filter ? filter : _currentFilter);
        return;
    }
    takeFilter(filter);
    // Grown at most once: a folder listing or a batch may have made a hundred thousand.
    std::vector<RVTask::Ptr> made = _tasker.takeNewTasks();
    _stored.insert(_stored.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    // Started over when it was under way: the tasks it reads may have moved.
    _following = std::make_unique<ListRebuild>(_stored, rebuildSettings());
    QTimer::singleShot(0, this, [this, run = ++_followRun] { followSlice(run); });
}

void VisibleTasks::followSlice(uint64_t run)
{
    if (!_following || run != _followRun)
        return;
    if (!_following->runUntil(std::chrono::steady_clock::now() + kFollowSlice)) {
        QTimer::singleShot(0, this, [this, run] { followSlice(run); });
        return;
    }
    // The rebuild reads _stored until it is done; then what it found still stored replaces it.
    const std::unique_ptr<ListRebuild> done = std::move(_following);
    show(*done);
    catchUp();
}

void VisibleTasks::reloadTagsAfterCompleteTask()
{
    reloadTagsTable();
}

bool VisibleTasks::reloadTagsTable()
{
    // The table rebuilds the list only when its reload changes the selected tags (one of them gone, or the tag
    // manager's selection widened); the same tags still selected rebuild nothing.
    const uint64_t asked = _rebuildsAsked;
    Q_EMIT tagsTableReloadRequested();
    return _rebuildsAsked != asked;
}

void VisibleTasks::loadTasks(std::vector<RVTask::Ptr> tasks)
{
    _following.reset();
    _rvTasks = std::move(tasks);
    replaceRows(std::make_shared<VisibleRows>(TaskListFilter::search(_rvTasks, {})));
    _stored = _rvTasks;
    _storedAtMade = false;
    _storedFrom = nullptr;
    _currentFilter = 0;
}

void VisibleTasks::filterSwitcherMenuAction(int tag)
{
    Q_EMIT stateFilterRequested(tag);
}

void VisibleTasks::validateFilterMenu()
{
    Q_EMIT seedingFilterHideRequested();
    Platform::UserDefaults& defaults = Platform::UserDefaults::standardUserDefaults();
    if (defaults.objectForKey("FilterItemSeeding").isAbsent()) {
        defaults.setObject(false, "FilterItemSeeding");
        defaults.synchronize();
    }
}

std::vector<RVTask::Ptr> VisibleTasks::sortByTags() const
{
    return TaskListFilter::withAnyTag(_rvTasks, _tagger.selectedTags());
}

void VisibleTasks::doSearch()
{
    // The rebuild under way would show the rows searched with the text it started with.
    if (_following) {
        followNewTasks();
        return;
    }
    const std::string& text = _view.searchString();
    if (!text.empty())
        replaceRows(std::make_shared<VisibleRows>(TaskListFilter::search(_visible->tasks, text)));
    refreshCollectionView();
}

void VisibleTasks::refreshCollectionView()
{
    Q_EMIT visibleTasksChanged();
}

void VisibleTasks::searchAction()
{
    Q_EMIT searchStarted();
    if (reloadTagsTable())
        doSearch();
    else
        applyFilter();
}
