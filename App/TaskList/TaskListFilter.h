#pragma once
// The steps that make the task list's visible tasks: the state filter, the sort, the selected tags and the
// search text. Plain functions over task lists; main thread only, like the records they read.

#include "App/TaskList/VisibleRows.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVTask.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace TaskListFilter {

// The state filters of the list.
enum StateFilter : int { All = 0, Active = 1, Paused = 2, Scheduled = 3, Completed = 4 };

inline constexpr std::string_view prioritySortKey = "priority";

// Whether the task belongs in the list under the state filter. The seeding filter (5), like any other outside
// 0-4, shows nothing: no task seeds.
bool matchesState(const RVTask& task, int filter);

// One of the list's sorts: "priority", "createTime", "targetFileNameRepresentationLowerCase" or "fileSize"; any
// other key sorts by priority. Absent values come first in ascending order. Each task's key is read once, then
// compared: records are compared many times over.
class Sorting {
public:
    struct Key {
        bool absent = true;
        int64_t number = 0;
        std::string text;
    };

    Sorting(std::string_view key, bool ascending);
    Key keyOf(const RVTask& task) const;
    // Whether `a` goes before `b`; neither does when they are equal.
    bool before(const Key& a, const Key& b) const;

private:
    enum class By { Priority, CreateTime, Name, FileSize };
    By _by;
    bool _ascending;
};

// The selected tags: a task passes when it carries a tag named like one of them, every task when none is selected.
class TagChoice {
public:
    explicit TagChoice(const std::vector<RVTag::Ptr>& tags);
    bool passes(const RVTask& task) const;

private:
    std::set<std::string, std::less<>> _names;
};

// The tasks that carry a tag named like one of `tags`, in list order; all of them when `tags` is empty.
std::vector<RVTask::Ptr> withAnyTag(const std::vector<RVTask::Ptr>& tasks, const std::vector<RVTag::Ptr>& tags);

// The search text as "*text*", ignoring case and diacritics ("*" and "?" in the text are wildcards).
class SearchPattern {
public:
    explicit SearchPattern(std::string_view text);
    bool matches(std::string_view text) const;

private:
    std::string _pattern;
    // The text in lower case when it is plain ASCII without wildcards, else empty.
    std::string _asciiText;
};

// The search over a list, a task at a time so that it can be spread over passes of the main loop: first every
// task in list order (look), then, in list order, those no field matched (unmatched), each by its tags
// (lookAtTags). Each tag's name is matched once, however many tasks carry it. A task found has its id read then,
// while its record is at hand.
class Search {
public:
    explicit Search(std::string_view text);
    void look(const RVTask::Ptr& task);
    const std::vector<RVTask::Ptr>& unmatched() const { return _unmatched; }
    // Whether any tag seen in the first round matched: the second round finds nothing otherwise.
    bool anyTagMatched() const { return !_matchingTags.empty(); }
    void lookAtTags(const RVTask::Ptr& task);
    VisibleRows& found() { return _found; }

private:
    void take(const RVTask::Ptr& task);

    SearchPattern _pattern;
    VisibleRows _found;
    std::vector<RVTask::Ptr> _unmatched;
    std::unordered_set<const RVTag*> _seenTags;
    std::unordered_set<const RVTag*> _matchingTags;
};

// The tasks whose file name, comment or (URL tasks) address holds the text, ignoring case and diacritics ("*"
// and "?" in the text are wildcards), then the other tasks that carry a tag whose name holds it; each task once,
// in list order within each group, with their ids. All of them when the text is empty.
VisibleRows search(const std::vector<RVTask::Ptr>& tasks, std::string_view text);

} // namespace TaskListFilter
