#pragma once
// Finds the task of an engine event by its uid without asking the store each time: every job added turns the
// task store manager's caches off, and a launch adds thousands of jobs. The index fills itself from the task
// store manager once, then learns each uid it misses from a single lookup. Main thread only.

#include "Model/Records/RVUrl.h"

#include <cstdint>
#include <unordered_map>

class KavoTasker;

class TaskIndex {
public:
    // The task store manager must outlive the index.
    explicit TaskIndex(KavoTasker& tasker) : _tasker(tasker) {}

    // The URL task with that uid that is in the store and not marked deleted; null when there is none.
    RVUrl::Ptr find(uint32_t uid);

private:
    static bool isCurrent(const RVTask& task, uint32_t uid);

    KavoTasker& _tasker;
    std::unordered_map<uint32_t, RVUrl::Ptr> _tasks;
    bool _filled = false;
};
