/*
 * Decides which tasks the list shows and in what order, a task at a time. Tag and state tests
 * answer yes or no for one task, while the sort first reads a key from each record and then
 * compares keys alone. A search runs in two rounds that share one object: the first matches a
 * task's own fields and gathers the tags whose names match, the second goes back over the tasks
 * left unmatched and takes those carrying such a tag. Matches by field therefore come before
 * matches by tag.
 */
#include "App/TaskList/TaskListFilter.h"

#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Tags/TextMatching.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <unordered_set>

namespace TaskListFilter {

namespace {

bool isAscii(std::string_view text)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool likeAny(const RVTask& task, const SearchPattern& pattern)
{
    if (pattern.matches(task.targetFileName()))
        return true;
    if (const std::optional<std::string> comment = task.commentRepresentation(); comment && pattern.matches(*comment))
        return true;
    // The address counts only for type 0, and a task of that type that is not an RVUrl has none to
    // match.
    if (task.typeValue() != 0)
        return false;
    const auto* url = dynamic_cast<const RVUrl*>(&task);
    return url && pattern.matches(url->urlValue());
}

} // namespace

// Folding case and diacritics (Unicode decomposition) is most of a search's time, and for plain ASCII on both sides
// it is only lowering the letters: such a text without wildcards is then looked for directly, which gives the same
// answer.
SearchPattern::SearchPattern(std::string_view text) : _pattern("*" + std::string(text) + "*")
{
    if (isAscii(text) && text.find_first_of("*?") == std::string_view::npos)
        std::transform(text.begin(), text.end(), std::back_inserter(_asciiText), asciiLower);
}

bool SearchPattern::matches(std::string_view text) const
{
    // An empty _asciiText means the fast path does not apply: the search text was empty, held a
    // wildcard or was not ASCII.
    if (_asciiText.empty() || !isAscii(text))
        return TextMatching::likeMatch(text, _pattern);
    // Only the searched text is lowered here, as _asciiText already is: "Report.PDF" matches
    // "pdf".
    return std::search(text.begin(), text.end(), _asciiText.begin(), _asciiText.end(),
                       [](char a, char b) { return asciiLower(a) == b; }) != text.end();
}

bool matchesState(const RVTask& task, int filter)
{
    const int state = task.stateValue();
    switch (filter) {
    case All:
        return true;
    case Active:
        return state == TaskState::downloading || state == TaskState::queued || state == TaskState::resumableError;
    case Paused:
        return state == TaskState::suspended;
    case Scheduled:
        // A task flagged as scheduled appears here even while downloading, so one task can pass
        // both Active and Scheduled.
        return state == TaskState::scheduled ||
               (task.isScheduledValue() && (state == TaskState::downloading || state == TaskState::suspended ||
                                            state == TaskState::resumableError));
    case Completed:
        return task.typeValue() == 0 && state == TaskState::finished;
    default:
        return false;
    }
}

Sorting::Sorting(std::string_view key, bool ascending) : _by(By::Priority), _ascending(ascending)
{
    // Only the list's own keys: a stored key from elsewhere never picks an arbitrary attribute.
    if (key == "createTime")
        _by = By::CreateTime;
    else if (key == "targetFileNameRepresentationLowerCase")
        _by = By::Name;
    else if (key == "fileSize")
        _by = By::FileSize;
}

Sorting::Key Sorting::keyOf(const RVTask& task) const
{
    // A key starts out absent with number 0 and empty text, so a task without a creation time
    // keeps that and ties with others like it.
    Key k;
    switch (_by) {
    case By::Priority:
        k.absent = task.priority().isAbsent();
        k.number = task.priority().toInt64();
        break;
    case By::CreateTime:
        if (const std::optional<Platform::Date> created = task.createTime()) {
            k.absent = false;
            k.number = created->time_since_epoch().count();
        }
        break;
    case By::Name:
        // A task that is not an RVUrl gets an empty name but is not absent, so it ties with empty
        // names and comes first in ascending order.
        k.absent = false;
        if (const auto* url = dynamic_cast<const RVUrl*>(&task))
            k.text = url->targetFileNameRepresentationLowerCase();
        break;
    case By::FileSize:
        k.absent = task.fileSize().isAbsent();
        k.number = task.fileSize().toInt64();
        break;
    }
    return k;
}

bool Sorting::before(const Key& a, const Key& b) const
{
    // Descending order swaps the operands instead of negating the result, so equal keys still give
    // false both ways, as sorting algorithms require. Sizes absent, 5, 9 ascending become 9, 5,
    // absent descending.
    const Key& first = _ascending ? a : b;
    const Key& second = _ascending ? b : a;
    if (first.absent != second.absent)
        return first.absent;
    if (first.number != second.number)
        return first.number < second.number;
    return first.text < second.text;
}

TagChoice::TagChoice(const std::vector<RVTag::Ptr>& tags)
{
    // A tag without a name adds nothing, so a selection of only nameless tags lets every task
    // through.
    for (const RVTag::Ptr& tag : tags)
        if (const std::optional<std::string> name = tag->name())
            _names.insert(*name);
}

bool TagChoice::passes(const RVTask& task) const
{
    if (_names.empty())
        return true;
    const std::vector<RVTag::Ptr> carried = task.tags();
    return std::any_of(carried.begin(), carried.end(),
                       [&](const RVTag::Ptr& tag) { return _names.contains(tag->name().value_or("")); });
}

std::vector<RVTask::Ptr> withAnyTag(const std::vector<RVTask::Ptr>& tasks, const std::vector<RVTag::Ptr>& tags)
{
    if (tags.empty())
        return tasks;
    const TagChoice choice(tags);
    std::vector<RVTask::Ptr> result;
    for (const RVTask::Ptr& task : tasks)
        if (choice.passes(*task))
            result.push_back(task);
    return result;
}

Search::Search(std::string_view text) : _pattern(text) {}

void Search::look(const RVTask::Ptr& task)
{
    if (likeAny(*task, _pattern))
        take(task);
    else
        _unmatched.push_back(task);
    for (const RVTag::Ptr& tag : task->tags()) {
        // The insert comes first, so a tag met again skips the name match. Tags are told apart by
        // record address, not by name.
        if (_seenTags.insert(tag.get()).second && _pattern.matches(tag->name().value_or("")))
            _matchingTags.insert(tag.get());
    }
}

void Search::lookAtTags(const RVTask::Ptr& task)
{
    const std::vector<RVTag::Ptr> carried = task->tags();
    // Compares addresses gathered by look, which must have seen this task before; no name is
    // matched again.
    if (std::any_of(carried.begin(), carried.end(),
                    [&](const RVTag::Ptr& tag) { return _matchingTags.contains(tag.get()); }))
        take(task);
}

void Search::take(const RVTask::Ptr& task)
{
    // Both lists grow together, which keeps uids[i] the id of tasks[i].
    _found.tasks.push_back(task);
    _found.uids.push_back(task->uidValue());
}

VisibleRows search(const std::vector<RVTask::Ptr>& tasks, std::string_view text)
{
    if (text.empty()) {
        VisibleRows all{tasks, {}};
        all.uids.reserve(tasks.size());
        for (const RVTask::Ptr& task : tasks)
            all.uids.push_back(task->uidValue());
        return all;
    }
    Search search(text);
    for (const RVTask::Ptr& task : tasks)
        search.look(task);
    // lookAtTags adds only to the found rows, so the unmatched list stays unchanged while it is
    // walked.
    if (search.anyTagMatched())
        for (const RVTask::Ptr& task : search.unmatched())
            search.lookAtTags(task);
    return std::move(search.found());
}

} // namespace TaskListFilter
