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

enum class SortKey { Priority, CreateTime, Name, FileSize };

SortKey sortKeyNamed(std::string_view key)
{
    if (key == "createTime")
        return SortKey::CreateTime;
    if (key == "targetFileNameRepresentationLowerCase")
        return SortKey::Name;
    if (key == "fileSize")
        return SortKey::FileSize;
    // Only the list's own keys: a stored key from elsewhere never picks an arbitrary attribute.
    return SortKey::Priority;
}

// One task's sort key, read once: records are compared many times over.
struct Keyed {
    bool absent = true;
    int64_t number = 0;
    std::string text;
    size_t at = 0;
};

Keyed keyed(const RVTask::Ptr& task, size_t at, SortKey key)
{
    Keyed k;
    k.at = at;
    switch (key) {
    case SortKey::Priority:
        k.absent = task->priority().isAbsent();
        k.number = task->priority().toInt64();
        break;
    case SortKey::CreateTime:
        if (const std::optional<Platform::Date> created = task->createTime()) {
            k.absent = false;
            k.number = created->time_since_epoch().count();
        }
        break;
    case SortKey::Name:
        k.absent = false;
        if (const auto* url = dynamic_cast<const RVUrl*>(task.get()))
            k.text = url->targetFileNameRepresentationLowerCase();
        break;
    case SortKey::FileSize:
        k.absent = task->fileSize().isAbsent();
        k.number = task->fileSize().toInt64();
        break;
    }
    return k;
}

bool lessThan(const Keyed& a, const Keyed& b)
{
    if (a.absent != b.absent)
        return a.absent;
    if (a.number != b.number)
        return a.number < b.number;
    return a.text < b.text;
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The search text as "*text*". Folding case and diacritics (Unicode decomposition) is most of a search's time,
// and for plain ASCII on both sides it is only lowering the letters: such a text without wildcards is then looked
// for directly, which gives the same answer.
class SearchPattern {
public:
    explicit SearchPattern(std::string_view text) : _pattern("*" + std::string(text) + "*")
    {
        if (isAscii(text) && text.find_first_of("*?") == std::string_view::npos)
            std::transform(text.begin(), text.end(), std::back_inserter(_asciiText), asciiLower);
    }

    bool matches(std::string_view text) const
    {
        if (_asciiText.empty() || !isAscii(text))
            return TextMatching::likeMatch(text, _pattern);
        return std::search(text.begin(), text.end(), _asciiText.begin(), _asciiText.end(),
                           [](char a, char b) { return asciiLower(a) == b; }) != text.end();
    }

private:
    std::string _pattern;
    std::string _asciiText;
};

bool likeAny(const RVTask& task, const SearchPattern& pattern)
{
    if (pattern.matches(task.targetFileName()))
        return true;
    if (const std::optional<std::string> comment = task.commentRepresentation(); comment && pattern.matches(*comment))
        return true;
    if (task.typeValue() != 0)
        return false;
    const auto* url = dynamic_cast<const RVUrl*>(&task);
    return url && pattern.matches(url->urlValue());
}

} // namespace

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
        return state == TaskState::scheduled ||
               (task.isScheduledValue() && (state == TaskState::downloading || state == TaskState::suspended ||
                                            state == TaskState::resumableError));
    case Completed:
        return task.typeValue() == 0 && state == TaskState::finished;
    default:
        return false;
    }
}

void sortTasks(std::vector<RVTask::Ptr>& tasks, std::string_view key, bool ascending)
{
    const SortKey sortKey = sortKeyNamed(key);
    std::vector<Keyed> keys;
    keys.reserve(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i)
        keys.push_back(keyed(tasks[i], i, sortKey));
    std::stable_sort(keys.begin(), keys.end(), [ascending](const Keyed& a, const Keyed& b) {
        return ascending ? lessThan(a, b) : lessThan(b, a);
    });
    std::vector<RVTask::Ptr> sorted;
    sorted.reserve(tasks.size());
    for (const Keyed& key : keys)
        sorted.push_back(std::move(tasks[key.at]));
    tasks = std::move(sorted);
}

std::vector<RVTask::Ptr> withAnyTag(const std::vector<RVTask::Ptr>& tasks, const std::vector<RVTag::Ptr>& tags)
{
    if (tags.empty())
        return tasks;
    std::set<std::string, std::less<>> names;
    for (const RVTag::Ptr& tag : tags)
        if (const std::optional<std::string> name = tag->name())
            names.insert(*name);
    std::vector<RVTask::Ptr> result;
    for (const RVTask::Ptr& task : tasks) {
        const std::vector<RVTag::Ptr> carried = task->tags();
        if (std::any_of(carried.begin(), carried.end(),
                        [&](const RVTag::Ptr& tag) { return names.contains(tag->name().value_or("")); }))
            result.push_back(task);
    }
    return result;
}

std::vector<RVTask::Ptr> search(const std::vector<RVTask::Ptr>& tasks, std::string_view text)
{
    if (text.empty())
        return tasks;
    const SearchPattern pattern(text);
    std::vector<RVTask::Ptr> result;
    std::vector<bool> matched(tasks.size(), false);
    for (size_t i = 0; i < tasks.size(); ++i) {
        matched[i] = likeAny(*tasks[i], pattern);
        if (matched[i])
            result.push_back(tasks[i]);
    }
    // Each tag's name is matched once, however many tasks carry it.
    std::unordered_set<const RVTag*> seenTags;
    std::unordered_set<const RVTag*> matchingTags;
    for (const RVTask::Ptr& task : tasks) {
        for (const RVTag::Ptr& tag : task->tags()) {
            if (seenTags.insert(tag.get()).second && pattern.matches(tag->name().value_or("")))
                matchingTags.insert(tag.get());
        }
    }
    if (matchingTags.empty())
        return result;
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (matched[i])
            continue;
        const std::vector<RVTag::Ptr> carried = tasks[i]->tags();
        if (std::any_of(carried.begin(), carried.end(),
                        [&](const RVTag::Ptr& tag) { return matchingTags.contains(tag.get()); }))
            result.push_back(tasks[i]);
    }
    return result;
}

} // namespace TaskListFilter
