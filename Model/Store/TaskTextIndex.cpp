#include "Model/Store/TaskTextIndex.h"

#include "Model/Helpers/SortInSlices.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The entries live in one array sorted by text, whose texts share one arena, and a small ordered map of the
// records entered since, merged into a new array once it holds a fair part of it. A record entered again keeps its
// old entry in the array, which no longer counts, until the merge. The merge goes a slice at a time, a slice per
// question, so that no question waits for a whole store's merge: meanwhile the part of the new array made so far,
// what is left of the old array and of the recent entries being merged, and the recent map started afresh answer
// together.
struct TaskTextIndex::State {
    State(Platform::ObjectContext& context, std::string attribute, TextOf textOf, size_t mergeSlice,
          std::chrono::microseconds mergeTime)
        : context(&context),
          attribute(std::move(attribute)),
          textOf(std::move(textOf)),
          mergeSlice(mergeSlice),
          mergeTime(mergeTime)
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
        static size_t sizeOf(std::string_view text)
        {
            size_t bytes = 1;
            for (size_t size = text.size(); size >= 0x80; size >>= 7)
                ++bytes;
            return bytes + text.size();
        }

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

        size_t size() const { return _bytes.size(); }
        void reserve(size_t bytes) { _bytes.reserve(bytes); }
        void shrinkToFit() { _bytes.shrink_to_fit(); }

    private:
        std::string _bytes;
    };

    // A merge under way: the old array from `next` on and the recent entries of before it began, not yet taken into
    // the new one, and the records entered before it began, whose entries in the old array no longer count.
    struct Merge {
        std::vector<Entry> sorted;
        TextArena texts;
        size_t next = 0;
        Recent recent;
        std::unordered_set<const RVTask*> reentered;
    };

    // The recent entries and the dead ones met start a merge once they pass this, or an eighth of the array and
    // the index's stagger.
    static constexpr size_t leastToMerge = 64;
    // Indexes of the same records see the same changes: left alone, all of them would start their merges (each
    // making room for a new array as large as the store) on the same change. Each index made waits a sixty-fourth
    // of its array longer than the one made before it, up to `staggers` apart.
    static constexpr size_t staggers = 5;
    // Each record entered moves the merge on by this many entries besides the slice of the question: a merge
    // (the array and an eighth) is done before the records entered meanwhile make the next one due, however few
    // the questions between the changes.
    static constexpr size_t mergedPerChange = 32;
    // A question's share of a merge looks at the clock once per this many entries.
    static constexpr size_t mergedBetweenClockReads = 64;

    Platform::ObjectContext* context;
    std::string attribute;
    TextOf textOf;
    size_t stagger = 0;
    // Entries a question merges, and the time after which it stops early (entering its changes included).
    size_t mergeSlice;
    std::chrono::microseconds mergeTime;
    bool built = false;
    TextArena texts;
    std::vector<Entry> sorted;
    Recent recent;
    // What the recent entries' texts take in an arena: a merge makes room for them without a walk through them.
    size_t recentTextBytes = 0;
    // Each recent record's entry, to find it again when the attribute changes once more.
    std::unordered_map<const RVTask*, Recent::iterator> recentEntries;
    // Records entered since the last merge began: their entries in the arrays and in the merge's recent ones, if
    // any, no longer count.
    std::unordered_set<const RVTask*> reentered;
    // Entries of records that left the store, met in the arrays since the last merge began.
    size_t deadMet = 0;
    // Records whose attribute changed since the last question.
    std::vector<std::weak_ptr<RVTask>> changed;
    std::optional<Merge> merging;

    static bool isInStore(const RVTask& task) { return task.managedObjectContext() && !task.isDeleted(); }

    std::string_view textOfEntry(const Entry& entry) const { return texts.at(entry.text); }

    // Also the entry of a record that is gone and left its address to this one.
    void enter(const std::shared_ptr<RVTask>& task)
    {
        if (const auto found = recentEntries.find(task.get()); found != recentEntries.end()) {
            recentTextBytes -= TextArena::sizeOf(found->second->first);
            recent.erase(found->second);
            recentEntries.erase(found);
        }
        reentered.insert(task.get());
        if (!isInStore(*task))
            return;
        if (std::optional<std::string> text = textOf(*task)) {
            recentTextBytes += TextArena::sizeOf(*text);
            recentEntries.emplace(task.get(), recent.emplace(std::move(*text), RecentEntry{task.get(), task}));
        }
    }

    // Entries in order of their texts.
    struct ByText {
        const TextArena* texts;
        bool operator()(const Entry& a, const Entry& b) const { return texts->at(a.text) < texts->at(b.text); }
    };

    // A build under way: the store's tasks when it began, gathered a record at a time, then the sort. The records
    // changed meanwhile are noted as changes, entered again once it is done.
    struct Building {
        std::vector<RVTask::Ptr> tasks;
        size_t gathered = 0;
        std::optional<SortInSlices<Entry, ByText>> sort;
    };
    std::optional<Building> building;

    // True once built; at least one record or one run of the sort before it looks at the deadline.
    bool buildSome(std::chrono::steady_clock::time_point deadline)
    {
        if (built)
            return true;
        if (!building) {
            building.emplace(Building{});
            building->tasks = context->fetch<RVTask>(RVTask::entityName);
            sorted.reserve(building->tasks.size());
        }
        Building& build = *building;
        while (build.gathered < build.tasks.size()) {
            const RVTask::Ptr task = std::exchange(build.tasks[build.gathered++], nullptr);
            if (isInStore(*task))
                if (const std::optional<std::string> text = textOf(*task))
                    sorted.push_back({task, texts.add(*text)});
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        }
        if (!build.sort) {
            build.tasks = {};
            build.sort.emplace(sorted, ByText{&texts});
        }
        if (!build.sort->sortSome(deadline))
            return false;
        building.reset();
        sorted.shrink_to_fit();
        texts.shrinkToFit();
        makeRoomForChanges(sorted.size());
        built = true;
        return true;
    }

    // The changes that make a merge of an array of `entries` due.
    size_t dueAt(size_t entries) const { return std::max(leastToMerge, entries / 8 + entries / 64 * stagger); }

    bool mergeIsDue() const { return recent.size() + reentered.size() + deadMet > dueAt(sorted.size()); }

    // The array, the recent entries and the records entered become the merge's; the new array is made room for
    // at once, as it holds no more than the two. What it does not fill (the entries dropped) stays unused until
    // the next merge, which makes room by what the array holds.
    void startMerge()
    {
        // From a whole Merge: inside this struct clang does not count Merge, whose members have initializers, as
        // constructible from nothing.
        Merge& merge = merging.emplace(Merge{});
        merge.sorted = std::move(sorted);
        merge.texts = std::move(texts);
        merge.recent = std::move(recent);
        merge.reentered = std::move(reentered);
        sorted = {};
        texts = {};
        recent.clear();
        recentEntries.clear();
        reentered.clear();
        deadMet = 0;
        const size_t textBytes = merge.texts.size() + std::exchange(recentTextBytes, 0);
        sorted.reserve(merge.sorted.size() + merge.recent.size());
        texts.reserve(textBytes);
        makeRoomForChanges(merge.sorted.size() + merge.recent.size());
    }

    // The tables of the records entered are sized for the changes that make the next merge due: grown by rehashing
    // instead, thousands of entries would move within one question.
    void makeRoomForChanges(size_t entries)
    {
        const size_t due = dueAt(entries);
        recentEntries.reserve(due);
        reentered.reserve(due);
    }

    bool counts(const std::weak_ptr<RVTask>& record, bool enteredBeforeTheMerge) const
    {
        const std::shared_ptr<RVTask> task = record.lock();
        return task && isInStore(*task) && !reentered.contains(task.get()) &&
               (!enteredBeforeTheMerge || !merging->reentered.contains(task.get()));
    }

    // Takes up to `budget` entries into the new array in order of text, the old array's first where texts are
    // equal, stopping once past the deadline (never before a first few); at the end the new array is the array.
    // The left budget, none once past the deadline.
    size_t mergeSome(size_t budget, std::chrono::steady_clock::time_point deadline)
    {
        Merge& merge = *merging;
        for (size_t taken = 0; budget > 0; --budget, ++taken) {
            if (taken > 0 && taken % mergedBetweenClockReads == 0 && std::chrono::steady_clock::now() >= deadline)
                return 0;
            const bool oldLeft = merge.next < merge.sorted.size();
            if (!oldLeft && merge.recent.empty())
                break;
            if (oldLeft && (merge.recent.empty() ||
                            merge.texts.at(merge.sorted[merge.next].text) <= merge.recent.begin()->first)) {
                Entry& entry = merge.sorted[merge.next++];
                if (counts(entry.record, true))
                    sorted.push_back({std::move(entry.record), texts.add(merge.texts.at(entry.text))});
                else
                    entry.record.reset();
            } else {
                auto first = merge.recent.begin();
                if (counts(first->second.record, false))
                    sorted.push_back({std::move(first->second.record), texts.add(first->first)});
                merge.recent.erase(first);
            }
        }
        if (merge.next == merge.sorted.size() && merge.recent.empty())
            merging.reset();
        return budget;
    }

    void update()
    {
        // A question cannot wait for the slices: the rest of the build now.
        if (!built)
            buildSome(std::chrono::steady_clock::time_point::max());
        const auto deadline = std::chrono::steady_clock::now() + mergeTime;
        std::vector<std::weak_ptr<RVTask>> pending;
        pending.swap(changed);
        size_t entered = 0;
        for (const std::weak_ptr<RVTask>& weak : pending)
            if (const std::shared_ptr<RVTask> task = weak.lock()) {
                enter(task);
                ++entered;
            }
        size_t budget = mergeSlice + mergedPerChange * entered;
        for (;;) {
            if (merging)
                budget = mergeSome(budget, deadline);
            if (merging || !mergeIsDue())
                break;
            startMerge();
        }
    }

    // The entries from `from` on of an array; `enteredBeforeTheMerge` for the array being merged.
    bool anyInArray(std::vector<Entry>& array, size_t from, const TextArena& arena, bool enteredBeforeTheMerge,
                    std::string_view asked, const Accepts& accepts)
    {
        auto it = std::lower_bound(
            array.begin() + std::ptrdiff_t(from), array.end(), asked,
            [&arena](const Entry& entry, std::string_view text) { return arena.at(entry.text) < text; });
        for (; it != array.end() && arena.at(it->text) == asked; ++it) {
            const std::shared_ptr<RVTask> task = it->record.lock();
            if (!task || !isInStore(*task)) {
                it->record.reset();
                ++deadMet;
                continue;
            }
            if (!reentered.empty() && reentered.contains(task.get()))
                continue;
            if (enteredBeforeTheMerge && merging->reentered.contains(task.get()))
                continue;
            if (accepts(*task))
                return true;
        }
        return false;
    }

    // `entries` is the recent map or the merge's; only the recent map's are found through `recentEntries`.
    bool anyRecent(Recent& entries, bool enteredBeforeTheMerge, std::string_view asked, const Accepts& accepts)
    {
        for (auto it = entries.lower_bound(asked); it != entries.end() && it->first == asked;) {
            const std::shared_ptr<RVTask> task = it->second.record.lock();
            if (!task || !isInStore(*task)) {
                if (!enteredBeforeTheMerge) {
                    recentEntries.erase(it->second.task);
                    recentTextBytes -= TextArena::sizeOf(it->first);
                }
                it = entries.erase(it);
                continue;
            }
            if (enteredBeforeTheMerge && reentered.contains(task.get())) {
                ++it;
                continue;
            }
            if (accepts(*task))
                return true;
            ++it;
        }
        return false;
    }

    bool any(std::string_view asked, const Accepts& accepts)
    {
        update();
        if (anyInArray(sorted, 0, texts, false, asked, accepts) || anyRecent(recent, false, asked, accepts))
            return true;
        return merging && (anyInArray(merging->sorted, merging->next, merging->texts, true, asked, accepts) ||
                           anyRecent(merging->recent, true, asked, accepts));
    }
};

TaskTextIndex::TaskTextIndex(Platform::ObjectContext& context, std::string attribute, TextOf textOf, size_t mergeSlice,
                             std::chrono::microseconds mergeTime)
    : _state(std::make_shared<State>(context, std::move(attribute), std::move(textOf), mergeSlice, mergeTime))
{
    static std::atomic<size_t> made = 0;
    _state->stagger = made.fetch_add(1, std::memory_order_relaxed) % State::staggers;
    context.addObserver(nullptr, _state->attribute,
                        [weak = std::weak_ptr<State>(_state)](Platform::ManagedObject& object, std::string_view) {
                            const std::shared_ptr<State> state = weak.lock();
                            if (!state || (!state->built && !state->building))
                                return;
                            if (auto* task = dynamic_cast<RVTask*>(&object))
                                state->changed.push_back(std::static_pointer_cast<RVTask>(task->shared_from_this()));
                        });
}

// The observer stays with the context, which may be gone by now; it only holds the state weakly.
TaskTextIndex::~TaskTextIndex() = default;

bool TaskTextIndex::anyEqualTo(std::string_view text, const Accepts& accepts)
{
    return _state->any(text, accepts);
}

bool TaskTextIndex::build(std::chrono::steady_clock::time_point deadline)
{
    return _state->buildSome(deadline);
}
