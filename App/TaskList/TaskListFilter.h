#pragma once
// The steps that make the task list's visible tasks: the state filter, the sort, the selected tags and the
// search text. Plain functions over task lists; main thread only, like the records they read.

#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <string_view>
#include <vector>

namespace TaskListFilter {

// The state filters of the list.
enum StateFilter : int { All = 0, Active = 1, Paused = 2, Scheduled = 3, Completed = 4 };

inline constexpr std::string_view prioritySortKey = "priority";

// Whether the task belongs in the list under the state filter. The seeding filter (5), like any other outside
// 0-4, shows nothing: no task seeds.
bool matchesState(const RVTask& task, int filter);

// Sorts by one of the list's keys: "priority", "createTime", "targetFileNameRepresentationLowerCase" or
// "fileSize"; any other key sorts by priority. Absent values come first in ascending order; equal keys keep
// their order.
void sortTasks(std::vector<RVTask::Ptr>& tasks, std::string_view key, bool ascending);

// The tasks that carry a tag named like one of `tags`, in list order; all of them when `tags` is empty.
std::vector<RVTask::Ptr> withAnyTag(const std::vector<RVTask::Ptr>& tasks, const std::vector<RVTag::Ptr>& tags);

// The tasks whose file name, comment or (URL tasks) address holds the text, ignoring case and diacritics ("*"
// and "?" in the text are wildcards), then the other tasks that carry a tag whose name holds it; each task once,
// in list order within each group. All of them when the text is empty.
std::vector<RVTask::Ptr> search(const std::vector<RVTask::Ptr>& tasks, std::string_view text);

} // namespace TaskListFilter
