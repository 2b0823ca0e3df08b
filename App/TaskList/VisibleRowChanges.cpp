// The visible list's rows following the session's news between rebuilds, a change at a time.
#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

constexpr size_t npos = std::numeric_limits<size_t>::max();

} // namespace

bool VisibleTasks::followsStore() const
{
    return _storedFrom && _storedFrom == _tasker.managedObjectContext();
}

void VisibleTasks::tasksAdded(const std::vector<uint32_t>&)
{
    // The tasks are the task manager's made since: whichever route made them, none is missed or taken twice.
    if (!followsStore()) {
        followNewTasks();
        return;
    }
    if (_following) {
        _addedDuringRebuild = true;
        return;
    }
    // The tag table counts the new tasks; a reload that changed the selected tags rebuilt the list.
    if (reloadTagsTable())
        return;
    if (!_view.searchString().empty()) {
        followNewTasks();
        return;
    }
    insertNewTasks();
}

void VisibleTasks::insertNewTasks()
{
    const size_t from = _stored.size();
    std::vector<RVTask::Ptr> made = _tasker.takeNewTasks();
    _stored.insert(_stored.end(), made.begin(), made.end());
    storedGrew(from);
    const TaskListFilter::Sorting sorting(_sortString, _sortAsk);
    std::vector<RVTask::Ptr> shown;
    for (RVTask::Ptr& task : made)
        if (shows(*task))
            shown.push_back(std::move(task));
    if (shown.empty())
        return;
    // In the order given when their keys are equal, as a rebuild keeps them.
    std::stable_sort(shown.begin(), shown.end(),
                     [&](const RVTask::Ptr& a, const RVTask::Ptr& b) { return before(*a, *b, sorting); });
    // Each one's place among the rows as they were, found by a binary search: a few records read per task.
    std::vector<size_t> places;
    places.reserve(shown.size());
    for (const RVTask::Ptr& task : shown)
        places.push_back(placeAmong(_visible->tasks, *task, sorting, {}));
    auto rows = std::make_shared<VisibleRows>();
    const size_t count = _visible->tasks.size() + shown.size();
    rows->tasks.reserve(count);
    rows->uids.reserve(count);
    size_t old = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        for (; old < places[i]; ++old) {
            rows->tasks.push_back(_visible->tasks[old]);
            rows->uids.push_back(_visible->uids[old]);
        }
        rows->tasks.push_back(shown[i]);
        rows->uids.push_back(shown[i]->uidValue());
    }
    for (; old < _visible->tasks.size(); ++old) {
        rows->tasks.push_back(_visible->tasks[old]);
        rows->uids.push_back(_visible->uids[old]);
    }
    replaceRows(std::move(rows));
    // Together when they all went in at one place among the old rows.
    if (places.front() == places.back())
        Q_EMIT rowsInserted(int(places.front()), int(shown.size()));
    else
        refreshCollectionView();
}

void VisibleTasks::taskChanged(uint32_t uid)
{
    tasksProgressed({uid});
}

void VisibleTasks::tasksProgressed(const std::vector<uint32_t>& uids)
{
    std::vector<uint32_t> inPlace;
    // The pass's tasks may all have changed their places: each is placed among the rows no task of the pass holds
    // still, and then holds its own.
    _unplaced.assign(uids.begin(), uids.end());
    std::sort(_unplaced.begin(), _unplaced.end());
    for (uint32_t uid : uids) {
        if (const auto own = std::lower_bound(_unplaced.begin(), _unplaced.end(), uid);
            own != _unplaced.end() && *own == uid)
            _unplaced.erase(own);
        if (placeTask(uid))
            inPlace.push_back(uid);
    }
    _unplaced.clear();
    if (!inPlace.empty())
        Q_EMIT rowsChanged(inPlace);
}

bool VisibleTasks::placeTask(uint32_t uid)
{
    const int row = rowOf(uid);
    if (_following) {
        // The rebuild may have read the task before it changed.
        _changedDuringRebuild.push_back(uid);
        return row >= 0;
    }
    if (!followsStore())
        return row >= 0;
    RVTask::Ptr task = row >= 0 ? _visible->tasks[size_t(row)] : _tasker.taskWithUID(uid);
    // A task the list has not taken yet joins it with the others made since (tasksAdded).
    const bool belongs = task && shows(*task) && (row >= 0 || storedAt(uid) != npos);
    if (row < 0 && !belongs)
        return false;
    if (!_view.searchString().empty()) {
        if (row >= 0 && belongs)
            return true;
        followNewTasks();
        return false;
    }
    const TaskListFilter::Sorting sorting(_sortString, _sortAsk);
    std::vector<size_t> unplaced = unplacedRows();
    if (row >= 0 && belongs && inOrderAt(size_t(row), sorting, unplaced))
        return true;
    const size_t from = row >= 0 ? size_t(row) : npos;
    if (from != npos)
        unplaced.insert(std::lower_bound(unplaced.begin(), unplaced.end(), from), from);
    size_t to = npos;
    if (belongs) {
        // Before the first row that goes after it, among the rows without its own.
        const size_t place = placeAmong(_visible->tasks, *task, sorting, unplaced);
        to = place - (from < place ? 1 : 0);
    }
    editRows({from, to, task});
    if (!belongs)
        Q_EMIT rowsRemoved(row, 1);
    else if (row >= 0)
        Q_EMIT rowMoved(row, int(to));
    else
        Q_EMIT rowsInserted(int(to), 1);
    return false;
}

void VisibleTasks::applyEdit(VisibleRows& rows, const RowEdit& edit)
{
    // A move turns only the rows between its two places.
    const auto move = [&](auto& items) {
        const auto at = items.begin();
        if (edit.from < edit.to)
            std::rotate(at + ptrdiff_t(edit.from), at + ptrdiff_t(edit.from + 1), at + ptrdiff_t(edit.to + 1));
        else
            std::rotate(at + ptrdiff_t(edit.to), at + ptrdiff_t(edit.from), at + ptrdiff_t(edit.from + 1));
    };
    if (edit.from != npos && edit.to != npos) {
        move(rows.tasks);
        move(rows.uids);
    } else if (edit.from != npos) {
        rows.tasks.erase(rows.tasks.begin() + ptrdiff_t(edit.from));
        rows.uids.erase(rows.uids.begin() + ptrdiff_t(edit.from));
    } else {
        rows.tasks.insert(rows.tasks.begin() + ptrdiff_t(edit.to), edit.task);
        rows.uids.insert(rows.uids.begin() + ptrdiff_t(edit.to), edit.task->uidValue());
    }
}

void VisibleTasks::editRows(const RowEdit& edit)
{
    std::shared_ptr<VisibleRows> rows;
    if (_former && _former.use_count() == 1) {
        rows = std::move(_former);
        applyEdit(*rows, _sinceFormer);
    } else {
        rows = std::make_shared<VisibleRows>(*_visible);
    }
    applyEdit(*rows, edit);
    _former = std::exchange(_visible, std::move(rows));
    _sinceFormer = edit;
}

void VisibleTasks::replaceRows(std::shared_ptr<VisibleRows> rows)
{
    _visible = std::move(rows);
    _former.reset();
    _sinceFormer.task.reset();
}

void VisibleTasks::catchUp()
{
    const std::vector<uint32_t> changed = std::exchange(_changedDuringRebuild, {});
    if (std::exchange(_addedDuringRebuild, false))
        tasksAdded({});
    if (!changed.empty())
        tasksProgressed(changed);
}

std::vector<size_t> VisibleTasks::unplacedRows() const
{
    std::vector<size_t> rows;
    if (_unplaced.empty())
        return rows;
    const std::vector<uint32_t>& uids = _visible->uids;
    for (size_t row = 0; row < uids.size(); ++row)
        if (std::binary_search(_unplaced.begin(), _unplaced.end(), uids[row]))
            rows.push_back(row);
    return rows;
}

bool VisibleTasks::inOrderAt(size_t row, const TaskListFilter::Sorting& sorting,
                             const std::vector<size_t>& unplaced) const
{
    const std::vector<RVTask::Ptr>& tasks = _visible->tasks;
    const auto isUnplaced = [&](size_t at) { return std::binary_search(unplaced.begin(), unplaced.end(), at); };
    size_t left = row;
    while (left > 0 && isUnplaced(left - 1))
        --left;
    size_t right = row + 1;
    while (right < tasks.size() && isUnplaced(right))
        ++right;
    return (left == 0 || before(*tasks[left - 1], *tasks[row], sorting)) &&
           (right == tasks.size() || before(*tasks[row], *tasks[right], sorting));
}

int VisibleTasks::rowOf(uint32_t uid) const
{
    const std::vector<uint32_t>& uids = _visible->uids;
    const auto found = std::find(uids.begin(), uids.end(), uid);
    return found == uids.end() ? -1 : int(found - uids.begin());
}

bool VisibleTasks::shows(const RVTask& task) const
{
    if (task.isDeletedTaskValue() || task.isDeleted() || !task.managedObjectContext() || task.isHiddenTask().toBool())
        return false;
    if (_currentFilter != TaskListFilter::All && !TaskListFilter::matchesState(task, _currentFilter))
        return false;
    return TaskListFilter::TagChoice(_tagger.selectedTags()).passes(task);
}

bool VisibleTasks::before(const RVTask& a, const RVTask& b, const TaskListFilter::Sorting& sorting) const
{
    const TaskListFilter::Sorting::Key keyA = sorting.keyOf(a);
    const TaskListFilter::Sorting::Key keyB = sorting.keyOf(b);
    if (sorting.before(keyA, keyB))
        return true;
    if (sorting.before(keyB, keyA))
        return false;
    const Platform::Value& priorityA = a.value("priority");
    const Platform::Value& priorityB = b.value("priority");
    const auto rankA = std::make_tuple(!priorityA.isAbsent(), priorityA.toUInt64());
    const auto rankB = std::make_tuple(!priorityB.isAbsent(), priorityB.toUInt64());
    if (rankA != rankB)
        return rankA < rankB;
    return storedAt(a.uidValue()) < storedAt(b.uidValue());
}

size_t VisibleTasks::placeAmong(const std::vector<RVTask::Ptr>& rows, const RVTask& task,
                                const TaskListFilter::Sorting& sorting, const std::vector<size_t>& skipped) const
{
    // The row of the n-th row not skipped (past the last: the rows' end).
    const auto rowOfKept = [&](size_t n) {
        for (const size_t skip : skipped) {
            if (skip > n)
                break;
            ++n;
        }
        return n;
    };
    // After every row that does not go after it, found by halves over the rows not skipped.
    size_t low = 0;
    size_t high = rows.size() - skipped.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (before(task, *rows[rowOfKept(middle)], sorting))
            high = middle;
        else
            low = middle + 1;
    }
    return rowOfKept(low);
}

size_t VisibleTasks::storedAt(uint32_t uid) const
{
    if (!_storedAtMade) {
        _storedAt.clear();
        _storedAt.reserve(_stored.size());
        for (size_t at = 0; at < _stored.size(); ++at)
            _storedAt.try_emplace(_stored[at]->uidValue(), at);
        _storedAtMade = true;
    }
    const auto found = _storedAt.find(uid);
    return found == _storedAt.end() ? npos : found->second;
}

void VisibleTasks::storedGrew(size_t from)
{
    if (!_storedAtMade)
        return;
    for (size_t at = from; at < _stored.size(); ++at)
        _storedAt.try_emplace(_stored[at]->uidValue(), at);
}
