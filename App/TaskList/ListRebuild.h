#pragma once
// One rebuild of the task list's rows from the tasks it is given: those still stored, neither deleted nor hidden,
// sorted by the list's key, then narrowed by the selected tags, the state filter and the search text. It runs to its
// end at once, or a slice at a time between passes of the main loop: either way the same rows in the same order, as
// long as the tasks do not change meanwhile. Main thread only, like the records it reads.

#include "App/TaskList/TaskListFilter.h"
#include "App/TaskList/VisibleRows.h"
#include "Model/Helpers/SortInSlices.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ListRebuild {
public:
    struct Settings {
        std::string sortKey;
        bool ascending = true;
        // The tasks are the store's as the task manager handed them over (by ascending priority, equal ones in the
        // order they were stored), with those made since after them: tasks that left the store since are left out,
        // and equal keys go by priority as it is now, then in the order given, which is the order they were stored
        // wherever their priorities were already equal when handed over. Otherwise equal keys keep the order given.
        bool fromTaskManager = false;
        int filter = 0;
        std::vector<RVTag::Ptr> tags;
        std::string search;
    };

    // The tasks are read as the rebuild goes on: they outlive it and stay as they are while it runs.
    ListRebuild(const std::vector<RVTask::Ptr>& tasks, Settings settings);

    // Works on until the rebuild is done or the deadline has passed; true once it is done.
    bool runUntil(std::chrono::steady_clock::time_point deadline);
    // A rebuild run to its end at once.
    void run();

    // Once done: the given tasks still stored and not marked deleted, in the order given.
    std::vector<RVTask::Ptr>& stored() { return _stored; }
    // Those of them not hidden, sorted.
    std::vector<RVTask::Ptr>& rvTasks() { return _rvTasks; }
    // Those of the sorted ones the selected tags and the state filter let through, in order, then narrowed by the
    // search text (TaskListFilter::search); with their ids, read as the sift read the records.
    VisibleRows& visible() { return _visible; }

private:
    struct Keyed {
        TaskListFilter::Sorting::Key key;
        bool priorityPresent;
        uint32_t uid;
        uint64_t priority;
        size_t at;
    };
    enum class Step { Sift, Sort, Narrow, Search, SearchTags, Done };

    // Each step answers whether it is done; a step not done goes on from _next in the next slice.
    bool runStep(std::chrono::steady_clock::time_point deadline);
    bool sift(std::chrono::steady_clock::time_point deadline);
    bool before(const Keyed& a, const Keyed& b) const;
    bool sort(std::chrono::steady_clock::time_point deadline);
    bool narrow(std::chrono::steady_clock::time_point deadline);
    bool search(std::chrono::steady_clock::time_point deadline);
    bool searchTags(std::chrono::steady_clock::time_point deadline);

    const std::vector<RVTask::Ptr>& _given;
    const Settings _settings;
    const TaskListFilter::Sorting _sorting;
    const TaskListFilter::TagChoice _tagChoice;
    Step _step = Step::Sift;
    size_t _next = 0;
    std::vector<RVTask::Ptr> _stored;
    std::vector<RVTask::Ptr> _shown;
    std::vector<Keyed> _keys;
    // The sort of _keys, a run (about a millisecond) or a merge (a few for the last of a hundred thousand keys)
    // between clock reads.
    struct Before {
        const ListRebuild* rebuild;
        bool operator()(const Keyed& a, const Keyed& b) const { return rebuild->before(a, b); }
    };
    std::optional<SortInSlices<Keyed, Before>> _sort;
    std::vector<RVTask::Ptr> _rvTasks;
    // _rvTasks' ids.
    std::vector<uint32_t> _rvUids;
    VisibleRows _visible;
    std::unique_ptr<TaskListFilter::Search> _search;
};
