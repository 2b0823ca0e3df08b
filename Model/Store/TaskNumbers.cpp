#include "Model/Store/TaskNumbers.h"

#include "Model/Helpers/GradualHashMap.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <algorithm>
#include <tuple>

namespace {

void readInto(TaskNumbers::Row& row)
{
    const RVTask& task = *row.task;
    const Platform::Value& uid = task.value("uid");
    const Platform::Value& priority = task.value("priority");
    const Platform::Value& order = task.value("order");
    row.storeOrder = task.storeOrder();
    row.hasUid = !uid.isAbsent();
    row.uid = uint32_t(uid.toUInt64());
    row.hasPriority = !priority.isAbsent();
    row.priority = uint32_t(priority.toUInt64());
    row.hasOrder = !order.isAbsent();
    row.order = uint32_t(order.toUInt64());
    row.state = int32_t(task.value("state").toInt64());
    row.markedDeleted = task.value("isDeletedTask").toBool();
    row.scheduled = task.value("isScheduled").toBool();
}

} // namespace

struct TaskNumbers::State {
    explicit State(Platform::ObjectContext& context) : context(context) {}

    Platform::ObjectContext& context;
    std::vector<Row> rows;
    // A row by its record; grown a little at each change, so that one insert never rehashes them all.
    GradualHashMap<const Platform::ManagedObject*, size_t> places;
    // The context's count of task inserts and deletions this table has seen.
    uint64_t seen = 0;
    bool stale = true;
    // A row with what it is sorted by, compared by value: comparing through the rows would read them again at
    // every step. Kept from one sort to the next: memory taken afresh each time costs a page fault every few rows.
    struct Keyed {
        uint64_t key;
        int64_t storeOrder;
        const Row* row;
    };
    std::vector<Keyed> keys;

    std::vector<const Row*> sortedRows() const
    {
        std::vector<const Row*> sorted;
        sorted.reserve(keys.size());
        for (const Keyed& keyed : keys)
            sorted.push_back(keyed.row);
        return sorted;
    }

    std::vector<const Row*> sorted(const std::vector<Row>& all, Number number, bool leaveOutMarked, bool scheduledOnly)
    {
        // Each row's place as one integer: whether it has the number, the number, then its store order (which a
        // store of fewer than 2^31 inserts keeps within 31 bits; a larger one compares the three apart).
        constexpr int64_t packedStoreOrders = int64_t(1) << 31;
        keys.clear();
        bool packed = true;
        for (const Row& row : all) {
            if ((leaveOutMarked && row.markedDeleted) || (scheduledOnly && !row.scheduled))
                continue;
            const bool present = number == Number::priority ? row.hasPriority : row.hasOrder;
            const uint64_t value = number == Number::priority ? row.priority : row.order;
            keys.push_back({present ? (uint64_t(1) << 32) | value : 0, row.storeOrder, &row});
            packed = packed && row.storeOrder >= 0 && row.storeOrder < packedStoreOrders;
        }
        if (packed) {
            for (Keyed& keyed : keys)
                keyed.key = (keyed.key << 31) | uint64_t(keyed.storeOrder);
            std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        } else {
            std::sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
                return std::tie(a.key, a.storeOrder) < std::tie(b.key, b.storeOrder);
            });
        }
        return sortedRows();
    }

    uint64_t insertsAndDeletions() const { return context.insertsAndDeletions(RVTask::entityName); }

    void readAll()
    {
        rows.clear();
        places.clear();
        for (RVTask::Ptr& task : context.fetch<RVTask>(RVTask::entityName))
            append(std::move(task));
        seen = insertsAndDeletions();
        stale = false;
    }

    void append(RVTask::Ptr task)
    {
        places.set(task.get(), rows.size());
        rows.push_back({std::move(task)});
        readInto(rows.back());
    }

    void remove(size_t slot)
    {
        places.erase(rows[slot].task.get());
        if (slot + 1 != rows.size()) {
            rows[slot] = std::move(rows.back());
            places.set(rows[slot].task.get(), slot);
        }
        rows.pop_back();
    }

    void changed(Platform::ManagedObject& object)
    {
        if (stale)
            return;
        if (const size_t* slot = places.find(&object)) {
            readInto(rows[*slot]);
            return;
        }
        // A task in the store the table does not hold came in without the owner.
        if (object.managedObjectContext() == &context && !object.isDeleted() && dynamic_cast<RVTask*>(&object))
            stale = true;
    }
};

TaskNumbers::TaskNumbers(Platform::ObjectContext& context) : _state(std::make_shared<State>(context))
{
    const std::weak_ptr<State> weak = _state;
    for (const char* key : {"uid", "priority", "order", "state", "isDeletedTask", "isScheduled"})
        context.addObserver(nullptr, key, [weak](Platform::ManagedObject& object, std::string_view) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->changed(object);
        });
}

TaskNumbers::~TaskNumbers() = default;

const std::vector<TaskNumbers::Row>& TaskNumbers::rows()
{
    if (_state->stale || _state->insertsAndDeletions() != _state->seen)
        _state->readAll();
    return _state->rows;
}

std::vector<const TaskNumbers::Row*> TaskNumbers::sortedBy(Number number, bool leaveOutMarked)
{
    return _state->sorted(rows(), number, leaveOutMarked, false);
}

std::vector<const TaskNumbers::Row*> TaskNumbers::scheduledBy(Number number, bool leaveOutMarked)
{
    // Store orders tell every row apart, so the few sorted alone come in the order they have among all.
    return _state->sorted(rows(), number, leaveOutMarked, true);
}

std::vector<const TaskNumbers::Row*> TaskNumbers::byUid()
{
    const std::vector<Row>& all = rows();
    std::vector<State::Keyed>& keys = _state->keys;
    keys.clear();
    for (const Row& row : all)
        if (row.hasUid && !row.markedDeleted)
            keys.push_back({row.uid, row.storeOrder, &row});
    std::sort(keys.begin(), keys.end(), [](const State::Keyed& a, const State::Keyed& b) {
        return std::tie(a.key, a.storeOrder) < std::tie(b.key, b.storeOrder);
    });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const State::Keyed& a, const State::Keyed& b) { return a.key == b.key; }),
               keys.end());
    return _state->sortedRows();
}

// The owner's own inserts and deletions count as seen; any by someone else meanwhile still leave the count apart
// from the store's, and the table is read anew at the next question.
void TaskNumbers::inserted(const RVTask::Ptr& task)
{
    ++_state->seen;
    _state->append(task);
}

void TaskNumbers::deleted(const RVTask& task)
{
    ++_state->seen;
    if (const size_t* slot = _state->places.find(&task))
        _state->remove(*slot);
    else
        _state->stale = true;
}

void TaskNumbers::numbersSet(Number number, const Numbers& numbers)
{
    if (_state->stale)
        return;
    for (const auto& [task, value] : numbers) {
        const size_t* slot = _state->places.find(task);
        if (!slot)
            continue;
        Row& row = _state->rows[*slot];
        (number == Number::priority ? row.hasPriority : row.hasOrder) = true;
        (number == Number::priority ? row.priority : row.order) = uint32_t(value);
    }
}
