/*
 * Builds the visible rows of a task list in slices that stop at a deadline. runUntil takes the
 * steps in order and returns false when time runs out; the next call goes on from _step and _next,
 * the place in the current step's list. Tasks pass from _given through _shown and _keys into the
 * sorted _rvTasks, and from there into _visible, which the search may replace at the end.
 */
#include "App/TaskList/ListRebuild.h"

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

// The clock is read once per this many tasks: a task takes well under a microsecond.
constexpr size_t kTasksBetweenClockReads = 256;
// Each slice gets on by a share of tasks before it looks at the clock.
bool pastDeadline(size_t done, std::chrono::steady_clock::time_point deadline)
{
    // The count starts anew with each slice: at 0 the clock is not read, at 256 it is read for the
    // first time, so even a deadline already past lets 256 tasks through.
    return done > 0 && done % kTasksBetweenClockReads == 0 && std::chrono::steady_clock::now() >= deadline;
}

bool leftTheStore(const RVTask& task)
{
    return task.isDeleted() || !task.managedObjectContext();
}

} // namespace

ListRebuild::ListRebuild(const std::vector<RVTask::Ptr>& tasks, Settings settings)
    : _given(tasks),
      _settings(std::move(settings)),
      _sorting(_settings.sortKey, _settings.ascending),
      _tagChoice(_settings.tags)
{
    // Room for every task at once: growing by doubling would copy a hundred thousand keys within one slice.
    _stored.reserve(_given.size());
    _shown.reserve(_given.size());
    _keys.reserve(_given.size());
}

bool ListRebuild::runUntil(std::chrono::steady_clock::time_point deadline)
{
    while (_step != Step::Done) {
        if (!runStep(deadline))
            return false;
        _next = 0;
        // Relies on the enumerators standing in running order, with Done straight after
        // SearchTags.
        _step = Step(int(_step) + 1);
    }
    return true;
}

bool ListRebuild::runStep(std::chrono::steady_clock::time_point deadline)
{
    switch (_step) {
    case Step::Sift:
        return sift(deadline);
    case Step::Sort:
        return sort(deadline);
    case Step::Narrow:
        return narrow(deadline);
    case Step::Search:
        return search(deadline);
    case Step::SearchTags:
        return searchTags(deadline);
    case Step::Done:
        break;
    }
    return true;
}

void ListRebuild::run()
{
    // The clock never reaches this deadline, so one call goes through to Done.
    runUntil(std::chrono::steady_clock::time_point::max());
}

// Keeps the tasks still stored and not marked deleted, and reads the sort key of those not hidden.
bool ListRebuild::sift(std::chrono::steady_clock::time_point deadline)
{
    for (const size_t first = _next; _next < _given.size(); ++_next) {
        if (pastDeadline(_next - first, deadline))
            return false;
        const RVTask::Ptr& task = _given[_next];
        if (task->isDeletedTaskValue() || (_settings.fromTaskManager && leftTheStore(*task)))
            continue;
        _stored.push_back(task);
        if (task->isHiddenTask().toBool())
            continue;
        const Platform::Value& priority = task->value("priority");
        // The last member is the index the task is about to get in _shown, so the key has to be
        // built before the push below.
        _keys.push_back(
            {_sorting.keyOf(*task), !priority.isAbsent(), task->uidValue(), priority.toUInt64(), _shown.size()});
        _shown.push_back(task);
    }
    return true;
}

bool ListRebuild::before(const Keyed& a, const Keyed& b) const
{
    if (_sorting.before(a.key, b.key))
        return true;
    if (_sorting.before(b.key, a.key))
        return false;
    // Tasks with equal sort keys go by priority here, whatever the sort direction: one without a
    // priority comes before one with it, then the lower number first. Anything still equal keeps
    // the order it was given in.
    if (_settings.fromTaskManager && std::tie(a.priorityPresent, a.priority) != std::tie(b.priorityPresent, b.priority))
        return std::tie(a.priorityPresent, a.priority) < std::tie(b.priorityPresent, b.priority);
    return a.at < b.at;
}

// Every task has its own place `at`: no two keys compare equal, so the runs' plain sorts and their merges give what
// one stable sort would.
bool ListRebuild::sort(std::chrono::steady_clock::time_point deadline)
{
    // Kept between slices so that the next call continues the same sort. Before holds a pointer to
    // this object, which must therefore stay in place meanwhile.
    if (!_sort)
        _sort.emplace(_keys, Before{this});
    if (!_sort->sortSome(deadline))
        return false;
    _sort.reset();
    const size_t count = _keys.size();
    _rvTasks.reserve(count);
    _rvUids.reserve(count);
    for (const Keyed& keyed : _keys) {
        // Keys sorted to the places 2, 0, 1 take _shown[2], _shown[0] and _shown[1]; each place
        // occurs once, so moving the tasks out is sound.
        _rvTasks.push_back(std::move(_shown[keyed.at]));
        _rvUids.push_back(keyed.uid);
    }
    _keys = {};
    _shown = {};
    return true;
}

bool ListRebuild::narrow(std::chrono::steady_clock::time_point deadline)
{
    for (const size_t first = _next; _next < _rvTasks.size(); ++_next) {
        if (pastDeadline(_next - first, deadline))
            return false;
        const RVTask& task = *_rvTasks[_next];
        if (_tagChoice.passes(task) &&
            (_settings.filter == TaskListFilter::All || TaskListFilter::matchesState(task, _settings.filter))) {
            // Copied, since _rvTasks keeps the whole sorted list whatever the filter and tags let
            // through.
            _visible.tasks.push_back(_rvTasks[_next]);
            _visible.uids.push_back(_rvUids[_next]);
        }
    }
    _rvUids = {};
    return true;
}

bool ListRebuild::search(std::chrono::steady_clock::time_point deadline)
{
    if (_settings.search.empty())
        return true;
    if (!_search)
        _search = std::make_unique<TaskListFilter::Search>(_settings.search);
    for (const size_t first = _next; _next < _visible.tasks.size(); ++_next) {
        if (pastDeadline(_next - first, deadline))
            return false;
        _search->look(_visible.tasks[_next]);
    }
    return true;
}

bool ListRebuild::searchTags(std::chrono::steady_clock::time_point deadline)
{
    // No search was asked for: _visible stays as narrow left it.
    if (!_search)
        return true;
    if (_search->anyTagMatched()) {
        const std::vector<RVTask::Ptr>& unmatched = _search->unmatched();
        for (const size_t first = _next; _next < unmatched.size(); ++_next) {
            if (pastDeadline(_next - first, deadline))
                return false;
            _search->lookAtTags(unmatched[_next]);
        }
    }
    // The result is taken out before the search that owns it is dropped.
    _visible = std::move(_search->found());
    _search.reset();
    return true;
}
