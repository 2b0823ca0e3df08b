#include "Model/Store/TaskTextIndex.h"

#include "Platform/ObjectStore/ObjectContext.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The entries live in one array sorted by text, whose texts share one arena, and a small ordered map of the
// records entered since, merged into the array once it holds a fair part of it. A record entered again keeps its
// old entry in the array, which no longer counts, until the merge.
struct TaskTextIndex::State {
    State(Platform::ObjectContext& context, std::string attribute, TextOf textOf)
        : context(&context), attribute(std::move(attribute)), textOf(std::move(textOf))
    {
    }
    struct Entry {
        std::weak_ptr<RVTask> record;
        size_t text; // in `texts`
    };
    struct RecentEntry {
        const RVTask* task;
        std::weak_ptr<RVTask> record;
    };
    using Recent = std::multimap<std::string, RecentEntry, std::less<>>;

    // The texts of the sorted entries one after the other, each after its length (seven bits a byte, the last byte
    // without the high bit), so that an entry holds one offset instead of a string of its own.
    class TextArena {
    public:
        size_t add(std::string_view text)
        {
            const size_t at = _bytes.size();
            for (size_t size = text.size();; size >>= 7) {
                const auto low = static_cast<char>(size & 0x7f);
                if (size < 0x80) {
                    _bytes.push_back(low);
                    break;
                }
                _bytes.push_back(static_cast<char>(low | 0x80));
            }
            _bytes.append(text);
            return at;
        }

        std::string_view at(size_t at) const
        {
            size_t size = 0;
            for (unsigned shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(_bytes[at++]);
                size |= size_t(byte & 0x7f) << shift;
                if (byte < 0x80)
                    break;
            }
            return std::string_view(_bytes).substr(at, size);
        }

        void shrinkToFit() { _bytes.shrink_to_fit(); }

    private:
        std::string _bytes;
    };

    // The recent entries and the dead ones met are merged once they pass this, or an eighth of the array: a
    // burst of changes between two questions costs a merge per eighth of the store.
    static constexpr size_t leastToMerge = 64;

    Platform::ObjectContext* context;
    std::string attribute;
    TextOf textOf;
    bool built = false;
    TextArena texts;
    std::vector<Entry> sorted;
    Recent recent;
    // Each recent record's entry, to find it again when the attribute changes once more.
    std::unordered_map<const RVTask*, Recent::iterator> recentEntries;
    // Records entered since the merge: their entry in the array, if any, no longer counts.
    std::unordered_set<const RVTask*> reentered;
    // Entries of records that left the store, met in the array since the merge.
    size_t deadMet = 0;
    // Records whose attribute changed since the last question.
    std::vector<std::weak_ptr<RVTask>> changed;

    static bool isInStore(const RVTask& task) { return task.managedObjectContext() && !task.isDeleted(); }

    std::string_view textOfEntry(const Entry& entry) const { return texts.at(entry.text); }

    // Also the entry of a record that is gone and left its address to this one.
    void enter(const std::shared_ptr<RVTask>& task)
    {
        if (const auto found = recentEntries.find(task.get()); found != recentEntries.end()) {
            recent.erase(found->second);
            recentEntries.erase(found);
        }
        reentered.insert(task.get());
        if (!isInStore(*task))
            return;
        if (std::optional<std::string> text = textOf(*task))
            recentEntries.emplace(task.get(), recent.emplace(std::move(*text), RecentEntry{task.get(), task}));
    }

    void build()
    {
        const std::vector<RVTask::Ptr> tasks = context->fetch<RVTask>(RVTask::entityName);
        sorted.reserve(tasks.size());
        for (const RVTask::Ptr& task : tasks)
            if (isInStore(*task))
                if (const std::optional<std::string> text = textOf(*task))
                    sorted.push_back({task, texts.add(*text)});
        std::sort(sorted.begin(), sorted.end(),
                  [this](const Entry& a, const Entry& b) { return textOfEntry(a) < textOfEntry(b); });
        sorted.shrink_to_fit();
        texts.shrinkToFit();
        built = true;
        changed.clear();
    }

    // The array again, with the recent entries in it and without the entries that no longer count.
    void merge()
    {
        std::vector<Entry> merged;
        merged.reserve(sorted.size() + recent.size());
        TextArena mergedTexts;
        const auto take = [&](std::string_view text, const std::weak_ptr<RVTask>& record) {
            merged.push_back({record, mergedTexts.add(text)});
        };
        const auto counts = [&](const std::weak_ptr<RVTask>& record, bool entered) {
            const std::shared_ptr<RVTask> task = record.lock();
            return task && isInStore(*task) && (entered || !reentered.contains(task.get()));
        };
        auto old = sorted.begin();
        for (const auto& [text, entry] : recent) {
            for (; old != sorted.end() && textOfEntry(*old) <= text; ++old)
                if (counts(old->record, false))
                    take(textOfEntry(*old), old->record);
            if (counts(entry.record, true))
                take(text, entry.record);
        }
        for (; old != sorted.end(); ++old)
            if (counts(old->record, false))
                take(textOfEntry(*old), old->record);
        merged.shrink_to_fit();
        mergedTexts.shrinkToFit();
        sorted = std::move(merged);
        texts = std::move(mergedTexts);
        recent.clear();
        recentEntries.clear();
        reentered.clear();
        deadMet = 0;
    }

    void update()
    {
        if (!built) {
            build();
            return;
        }
        std::vector<std::weak_ptr<RVTask>> pending;
        pending.swap(changed);
        for (const std::weak_ptr<RVTask>& weak : pending)
            if (const std::shared_ptr<RVTask> task = weak.lock())
                enter(task);
        if (recent.size() + reentered.size() + deadMet > std::max(leastToMerge, sorted.size() / 8))
            merge();
    }

    static bool matches(std::string_view text, std::string_view asked, bool wholeText)
    {
        return wholeText ? text == asked : text.starts_with(asked);
    }

    bool anyInArray(std::string_view asked, bool wholeText, const Accepts& accepts)
    {
        auto it =
            std::lower_bound(sorted.begin(), sorted.end(), asked,
                             [this](const Entry& entry, std::string_view text) { return textOfEntry(entry) < text; });
        for (; it != sorted.end() && matches(textOfEntry(*it), asked, wholeText); ++it) {
            const std::shared_ptr<RVTask> task = it->record.lock();
            if (!task || !isInStore(*task)) {
                it->record.reset();
                ++deadMet;
                continue;
            }
            if (!reentered.empty() && reentered.contains(task.get()))
                continue;
            if (accepts(*task))
                return true;
        }
        return false;
    }

    bool anyRecent(std::string_view asked, bool wholeText, const Accepts& accepts)
    {
        for (auto it = recent.lower_bound(asked); it != recent.end() && matches(it->first, asked, wholeText);) {
            const std::shared_ptr<RVTask> task = it->second.record.lock();
            if (!task || !isInStore(*task)) {
                recentEntries.erase(it->second.task);
                it = recent.erase(it);
                continue;
            }
            if (accepts(*task))
                return true;
            ++it;
        }
        return false;
    }
};

TaskTextIndex::TaskTextIndex(Platform::ObjectContext& context, std::string attribute, TextOf textOf)
    : _state(std::make_shared<State>(context, std::move(attribute), std::move(textOf)))
{
    context.addObserver(nullptr, _state->attribute,
                        [weak = std::weak_ptr<State>(_state)](Platform::ManagedObject& object, std::string_view) {
                            const std::shared_ptr<State> state = weak.lock();
                            if (!state || !state->built)
                                return;
                            if (auto* task = dynamic_cast<RVTask*>(&object))
                                state->changed.push_back(std::static_pointer_cast<RVTask>(task->shared_from_this()));
                        });
}

// The observer stays with the context, which may be gone by now; it only holds the state weakly.
TaskTextIndex::~TaskTextIndex() = default;

bool TaskTextIndex::anyBeginningWith(std::string_view prefix, const Accepts& accepts)
{
    return any(prefix, false, accepts);
}

bool TaskTextIndex::anyEqualTo(std::string_view text, const Accepts& accepts)
{
    return any(text, true, accepts);
}

void TaskTextIndex::build()
{
    _state->update();
}

bool TaskTextIndex::any(std::string_view text, bool wholeText, const Accepts& accepts)
{
    State& state = *_state;
    state.update();
    return state.anyInArray(text, wholeText, accepts) || state.anyRecent(text, wholeText, accepts);
}
