#pragma once
// The task list's rows as one rebuild made them: the tasks in display order and each one's id beside it, so that
// what needs only the ids (the list model's reset of a hundred thousand rows) reads no record. Never changed while
// shared: a holder keeps the rows it was handed while the list moves on (the list reuses them once nobody does).

#include "Model/Records/RVTask.h"

#include <cstdint>
#include <vector>

struct VisibleRows {
    std::vector<RVTask::Ptr> tasks;
    // uids[i] is tasks[i]'s id.
    std::vector<uint32_t> uids;
};
