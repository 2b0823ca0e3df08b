#pragma once
// Tasks as the file names they download to, in the order given: what a test compares lists by.

#include <string>
#include <vector>

namespace TestSupport {

template <class Tasks> std::vector<std::string> fileNamesOf(const Tasks& tasks)
{
    std::vector<std::string> names;
    names.reserve(tasks.size());
    for (const auto& task : tasks)
        names.push_back(task->targetFileName());
    return names;
}

} // namespace TestSupport
