#include "Model/Store/TaskNumbers.h"
#include "Model/Records/TaskStates.h"
#include "Platform/ObjectStore/ObjectContext.h"
#include "RecordsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace RecordsTest {
namespace {

class TaskNumbersTest : public RecordsFixture {
protected:
    TaskNumbersTest() { openStore(); }

    RVUrl::Ptr addTask(uint32_t uid, uint32_t priority, uint32_t order, int state = TaskState::queued)
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUid(uid);
        task->setPriorityValue(priority);
        task->setOrderValue(order);
        task->setStateValue(state);
        return task;
    }

    // A task as its record reads now, and as the table holds it.
    static std::string described(const RVTask& task)
    {
        const auto number = [&](const char* key) {
            const Platform::Value& value = task.value(key);
            return value.isAbsent() ? std::string("-") : std::to_string(value.toUInt64());
        };
        return number("uid") + " p" + number("priority") + " o" + number("order") + " s" +
               std::to_string(task.stateValue()) + (task.isDeletedTaskValue() ? " marked" : "") +
               (task.isScheduledValue() ? " scheduled" : "");
    }
    static std::string described(const TaskNumbers::Row& row)
    {
        const auto number = [](bool present, uint32_t value) { return present ? std::to_string(value) : "-"; };
        return number(row.hasUid, row.uid) + " p" + number(row.hasPriority, row.priority) + " o" +
               number(row.hasOrder, row.order) + " s" + std::to_string(row.state) +
               (row.markedDeleted ? " marked" : "") + (row.scheduled ? " scheduled" : "");
    }
    template <class Tasks> static std::vector<std::string> listed(const Tasks& tasks)
    {
        std::vector<std::string> lines;
        for (const auto& task : tasks)
            lines.push_back(described(*task));
        return lines;
    }

    // What the table answers against what the store's own sorted fetch and a table by uid built now give.
    void expectAsTheStore(TaskNumbers& numbers)
    {
        EXPECT_EQ(listed(numbers.sortedBy(TaskNumbers::Number::priority, false)),
                  listed(context->fetch<RVTask>(RVTask::entityName, {}, {{"priority"}})));
        const auto unmarked = [](const Platform::ManagedObject& task) { return !task.value("isDeletedTask").toBool(); };
        EXPECT_EQ(listed(numbers.sortedBy(TaskNumbers::Number::order, true)),
                  listed(context->fetch<RVTask>(RVTask::entityName, unmarked, {{"order"}})));
        std::map<uint32_t, RVTask::Ptr> byUid;
        for (const RVTask::Ptr& task : context->fetch<RVTask>(RVTask::entityName, unmarked))
            if (!task->uid().isAbsent())
                byUid.emplace(task->uidValue(), task);
        std::vector<RVTask::Ptr> tasks;
        for (const auto& [uid, task] : byUid)
            tasks.push_back(task);
        EXPECT_EQ(listed(numbers.byUid()), listed(tasks));
        const auto scheduled = [&](const Platform::ManagedObject& task) {
            return unmarked(task) && task.value("isScheduled").toBool();
        };
        EXPECT_EQ(listed(numbers.scheduledBy(TaskNumbers::Number::priority, true)),
                  listed(context->fetch<RVTask>(RVTask::entityName, scheduled, {{"priority"}})));
        for (const TaskNumbers::Row* row : numbers.sortedBy(TaskNumbers::Number::priority, false))
            EXPECT_EQ(row->storeOrder, row->task->storeOrder());
    }
};

// The table follows every way a task's numbers or scheduled mark change or a task comes and goes: the setters of
// anyone, the owner's bulk numbers (which the store does not announce), the owner's inserts and deletions, and those
// of anyone else.
TEST_F(TaskNumbersTest, AnswersAsTheStoreThroughEveryChange)
{
    const struct {
        const char* name;
        std::function<void(TaskNumbers& numbers, const std::vector<RVUrl::Ptr>& tasks)> change;
    } cases[] = {
        {"a priority set", [](TaskNumbers&, const auto& tasks) { tasks[3]->setPriorityValue(0); }},
        {"an order cleared", [](TaskNumbers&, const auto& tasks) { tasks[1]->setOrder(Platform::Value()); }},
        {"a priority cleared", [](TaskNumbers&, const auto& tasks) { tasks[2]->setPriority(Platform::Value()); }},
        {"a state changed", [](TaskNumbers&, const auto& tasks) { tasks[0]->setStateValue(TaskState::finished); }},
        {"marked deleted", [](TaskNumbers&, const auto& tasks) { tasks[4]->setIsDeletedTaskValue(true); }},
        {"a scheduled task marked deleted",
         [](TaskNumbers&, const auto& tasks) { tasks[2]->setIsDeletedTaskValue(true); }},
        {"scheduled", [](TaskNumbers&, const auto& tasks) { tasks[3]->setIsScheduledValue(true); }},
        {"no longer scheduled", [](TaskNumbers&, const auto& tasks) { tasks[2]->setIsScheduled(Platform::Value()); }},
        {"a uid taken by another task", [](TaskNumbers&, const auto& tasks) { tasks[4]->setUid(2u); }},
        {"numbers set in bulk by the owner",
         [this](TaskNumbers& numbers, const auto& tasks) {
             context->setNumbers("priority", {{tasks[0].get(), 7}, {tasks[4].get(), 1}});
             numbers.numbersSet(TaskNumbers::Number::priority, {{tasks[0].get(), 7}, {tasks[4].get(), 1}});
             context->setNumbers("order", {{tasks[2].get(), 0}});
             numbers.numbersSet(TaskNumbers::Number::order, {{tasks[2].get(), 0}});
         }},
        {"inserted by the owner",
         [this](TaskNumbers& numbers, const auto&) {
             RVUrl::Ptr task = insert<RVUrl>();
             numbers.inserted(task);
             task->setUid(9u);
             task->setPriorityValue(1);
         }},
        {"inserted by someone else, without a number", [this](TaskNumbers&, const auto&) { insert<RVUrl>(); }},
        {"inserted by someone else, then by the owner",
         [this](TaskNumbers& numbers, const auto&) {
             addTask(8, 0, 0);
             RVUrl::Ptr task = insert<RVUrl>();
             numbers.inserted(task);
             task->setUid(9u);
         }},
        {"deleted by the owner, the last of the table",
         [this](TaskNumbers& numbers, const auto& tasks) {
             context->deleteObject(tasks[4]);
             numbers.deleted(*tasks[4]);
         }},
        {"deleted by the owner, in the middle, then saved",
         [this](TaskNumbers& numbers, const auto& tasks) {
             context->deleteObject(tasks[1]);
             numbers.deleted(*tasks[1]);
             ASSERT_TRUE(context->save());
             tasks[4]->setPriorityValue(0);
         }},
        {"deleted by someone else", [this](TaskNumbers&, const auto& tasks) { context->deleteObject(tasks[2]); }},
        {"deleted by someone else, then inserted by the owner",
         [this](TaskNumbers& numbers, const auto& tasks) {
             context->deleteObject(tasks[2]);
             numbers.inserted(insert<RVUrl>());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const RVTask::Ptr& task : context->fetch<RVTask>(RVTask::entityName))
            context->deleteObject(task);
        ASSERT_TRUE(context->save());
        // Ties in priority, a finished task, gaps in the order.
        const std::vector<RVUrl::Ptr> tasks = {addTask(1, 2, 0), addTask(2, 0, 3), addTask(3, 2, 1),
                                               addTask(4, 10000, 8, TaskState::finished), addTask(5, 1, 2)};
        for (const size_t scheduled : {0, 2})
            tasks[scheduled]->setIsScheduledValue(true);
        TaskNumbers numbers(*context);
        expectAsTheStore(numbers);
        c.change(numbers, tasks);
        expectAsTheStore(numbers);
    }
}

} // namespace
} // namespace RecordsTest
