#include "App/TaskList/ListRebuild.h"

#include <algorithm>
#include <tuple>

namespace {

// The clock is read once per this many tasks: a task takes well under a microsecond.
constexpr size_t kTasksBetweenClockReads = 256;

// Each slice gets on by a share of tasks before it looks at the clock.
bool pastDeadline(size_t done, std::chrono::steady_clock::time_point deadline)
{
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
}

bool ListRebuild::runUntil(std::chrono::steady_clock::time_point deadline)
{
    if (_step == Step::Sift && sift(deadline))
        _step = Step::Sort;
    else if (_step == Step::Sift)
        return false;
    if (_step == Step::Sort) {
        sort();
        _step = Step::Narrow;
    }
    if (_step == Step::Narrow && narrow(deadline))
        _step = Step::Done;
    return _step == Step::Done;
}

void ListRebuild::run()
{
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
        _keys.push_back({_sorting.keyOf(*task), !priority.isAbsent(), priority.toUInt64(), _shown.size()});
        _shown.push_back(task);
    }
    _next = 0;
    return true;
}

void ListRebuild::sort()
{
    const bool byPriority = _settings.fromTaskManager;
    // Every task has its own place `at`: no two compare equal, so the plain sort gives what a stable one would.
    std::sort(_keys.begin(), _keys.end(), [&](const Keyed& a, const Keyed& b) {
        if (_sorting.before(a.key, b.key))
            return true;
        if (_sorting.before(b.key, a.key))
            return false;
        if (byPriority && std::tie(a.priorityPresent, a.priority) != std::tie(b.priorityPresent, b.priority))
            return std::tie(a.priorityPresent, a.priority) < std::tie(b.priorityPresent, b.priority);
        return a.at < b.at;
    });
    _rvTasks.reserve(_keys.size());
    for (const Keyed& keyed : _keys)
        _rvTasks.push_back(std::move(_shown[keyed.at]));
    _keys = {};
    _shown = {};
}

bool ListRebuild::narrow(std::chrono::steady_clock::time_point deadline)
{
    for (const size_t first = _next; _next < _rvTasks.size(); ++_next) {
        if (pastDeadline(_next - first, deadline))
            return false;
        const RVTask& task = *_rvTasks[_next];
        if (_tagChoice.passes(task) &&
            (_settings.filter == TaskListFilter::All || TaskListFilter::matchesState(task, _settings.filter)))
            _visible.push_back(_rvTasks[_next]);
    }
    return true;
}
