#pragma once
// What the list's order is made from (priority, order, state, uid, the deleted mark), and the scheduled mark, for
// every task record, in a dense table beside the records: a renumbering or the scheduler's count reads this table
// instead of walking a hundred thousand records spread over the heap. The context's announcements of these
// attributes keep it current, and so does its owner for what the context does not announce: the numbers it sets in
// bulk, the records it inserts and deletes. Records that came or went by anyone else show in the context's count of
// inserts and deletions, and the table is then read anew from the store at the next question. Main thread only.

#include "Model/Records/RVTask.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <cstdint>
#include <memory>
#include <vector>

class TaskNumbers {
public:
    struct Row {
        RVTask::Ptr task;
        int64_t storeOrder = 0;
        uint32_t uid = 0;
        uint32_t priority = 0;
        uint32_t order = 0;
        int32_t state = 0;
        bool hasUid = false;
        bool hasPriority = false;
        bool hasOrder = false;
        bool markedDeleted = false;
        bool scheduled = false;
    };
    enum class Number { priority, order };
    // Each task with its number, in the form the context sets them in bulk: handed over without a copy.
    using Numbers = std::vector<Platform::ObjectContext::NumberSet>;

    explicit TaskNumbers(Platform::ObjectContext& context);
    ~TaskNumbers();
    TaskNumbers(const TaskNumbers&) = delete;
    TaskNumbers& operator=(const TaskNumbers&) = delete;

    // Every task record of the store, those marked deleted included, in no particular order; valid until the store
    // changes.
    const std::vector<Row>& rows();
    // The rows by ascending number, absent first and equal numbers in store order, as a fetch sorted by it lists
    // them.
    std::vector<const Row*> sortedBy(Number number, bool leaveOutMarked);
    // Of those, the scheduled ones alone, in the same order.
    std::vector<const Row*> scheduledBy(Number number, bool leaveOutMarked);
    // Those not marked deleted that have a uid, one a uid (the first in store order), by ascending uid.
    std::vector<const Row*> byUid();

    // The owner's own insert and deletion, told right after the context's.
    void inserted(const RVTask::Ptr& task);
    void deleted(const RVTask& task);
    // Numbers the owner has set in bulk on the context, which announces none of them.
    void numbersSet(Number number, const Numbers& numbers);

private:
    struct State;
    // Shared with the context's observers, which may outlive the table.
    std::shared_ptr<State> _state;
};
