// The order of the task list, which the engine also takes waiting jobs in: a task moved a place up or down, all
// of them renumbered, the selection moved to the top or the bottom of its group; the engine learns each new value.
#include "EventsFixture.h"

#include "App/Session/TaskSession.h"
#include "Model/Store/KavoTasker.h"
#include "Platform/ObjectStore/ObjectContext.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>

namespace AppTests {
namespace {

constexpr int unfinished = 6;
constexpr int finished = 9;

class PriorityTest : public SessionEventsFixture {
protected:
    // Tasks named by their state and priority, e.g. {{"a", 6, 0}, {"z", 9, 10000}}.
    struct Row {
        std::string name;
        int state;
        uint32_t priority;
    };
    std::map<std::string, RVUrl::Ptr> makeTasks(const std::vector<Row>& rows)
    {
        std::map<std::string, RVUrl::Ptr> tasks;
        for (const Row& row : rows)
            tasks[row.name] = makeTask(row.name, row.state);
        // After all are made: a new task renumbers the others.
        for (const Row& row : rows)
            tasks[row.name]->setPriorityValue(row.priority);
        saveTasks();
        engine->calls.clear();
        return tasks;
    }

    void dropAll(const std::map<std::string, RVUrl::Ptr>& tasks)
    {
        for (const auto& [name, task] : tasks)
            dropTask(task);
        // As after every removal, the store's cached lists are read afresh.
        tasker().setAllowCaching(false);
    }

    // "name=priority" for every task, in the order of the list.
    static std::string order(const std::map<std::string, RVUrl::Ptr>& tasks)
    {
        std::vector<RVUrl::Ptr> sorted;
        for (const auto& [name, task] : tasks)
            sorted.push_back(task);
        std::stable_sort(sorted.begin(), sorted.end(), [](const RVUrl::Ptr& a, const RVUrl::Ptr& b) {
            return a->priorityValue() < b->priorityValue();
        });
        std::string text;
        for (const RVUrl::Ptr& task : sorted)
            text += (text.empty() ? "" : " ") + task->targetFileName() + "=" + std::to_string(task->priorityValue());
        return text;
    }

    // What the engine was told, "name=priority" per call of the operation, sorted or in the order of the calls.
    std::string told(const std::map<std::string, RVUrl::Ptr>& tasks, const std::string& op, bool sorted = true) const
    {
        std::vector<std::string> lines;
        for (const RecordingEngine::Call& call : engine->callsOf(op))
            for (const auto& [name, task] : tasks)
                if (task->uidValue() == call.job)
                    lines.push_back(name + "=" + std::to_string(call.number));
        if (sorted)
            std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : " ") + line;
        return text;
    }
};

TEST_F(PriorityTest, ATaskMovedUpOrDownTradesPlacesWithItsNeighbours)
{
    struct Case {
        const char* title;
        std::string moved;
        int step;
        std::string orderAfter;
        std::string engineTold; // SetJobPriority, per task whose priority changed
    };
    const std::vector<Case> cases = {
        {"up from the top: nothing", "a", 1, "a=0 b=1 c=2", ""},
        {"down from the bottom: nothing", "c", -1, "a=0 b=1 c=2", ""},
        {"no step: nothing", "b", 0, "a=0 b=1 c=2", ""},
        {"the second up: the two swap", "b", 1, "b=0 a=1 c=2", "a=1 b=0"},
        {"the second down: it swaps with the third", "b", -1, "a=0 c=1 b=2", "b=2 c=1"},
        {"two places up from the bottom", "c", 2, "c=0 a=1 b=2", "a=1 b=2 c=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto tasks = makeTasks({{"a", unfinished, 0}, {"b", unfinished, 1}, {"c", unfinished, 2}});
        session().setTaskPriority(c.step, tasks.at(c.moved)->uidValue());
        EXPECT_EQ(order(tasks), c.orderAfter);
        EXPECT_EQ(told(tasks, "SetJobPriority"), c.engineTold);
        EXPECT_FALSE(storeContext()->hasChanges());
        dropAll(tasks);
    }
}

// Equal values stand in the list by uid (the order of making here): a step trades places with the neighbour there.
TEST_F(PriorityTest, AStepAmongEqualValuesTakesTheNeighbourByUid)
{
    struct Case {
        const char* title;
        std::string moved;
        int step;
        std::string orderAfter;
    };
    const std::vector<Case> cases = {
        {"up: the next by uid goes one down", "b", 1, "b=4 a=5 c=6"},
        {"down: the one before by uid goes one up", "b", -1, "a=4 c=5 b=6"},
        {"two up from the first: both after it go down", "a", 2, "a=3 b=6 c=6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto tasks = makeTasks({{"a", unfinished, 5}, {"b", unfinished, 5}, {"c", unfinished, 5}});
        ASSERT_LT(tasks.at("a")->uidValue(), tasks.at("b")->uidValue());
        ASSERT_LT(tasks.at("b")->uidValue(), tasks.at("c")->uidValue());
        session().setTaskPriority(c.step, tasks.at(c.moved)->uidValue());
        EXPECT_EQ(order(tasks), c.orderAfter);
        dropAll(tasks);
    }
}

TEST_F(PriorityTest, RenumberingKeepsTheOrderWithFinishedTasksFrom10000)
{
    const auto tasks = makeTasks({{"a", unfinished, 7},
                                  {"b", finished, 3},
                                  {"c", unfinished, 2},
                                  {"d", 15, 10009},
                                  {"e", 2, 40},
                                  {"f", finished, 1}});
    session().updatePriority();
    EXPECT_EQ(order(tasks), "c=0 a=1 e=2 f=10000 b=10001 d=10002");
    EXPECT_EQ(told(tasks, "UpdateJobPriority"), "a=1 b=10001 c=0 d=10002 e=2 f=10000");
}

// A finished download renumbers the list; the engine is told only the values that changed, so what each one costs
// does not grow with the finished tasks in the list.
TEST_F(PriorityTest, AFinishedDownloadTellsTheEngineOnlyThePrioritiesThatChanged)
{
    const auto tasks = makeTasks({{"a", unfinished, 0},
                                  {"b", unfinished, 1},
                                  {"c", unfinished, 2},
                                  {"x", finished, 10000},
                                  {"y", finished, 10001},
                                  {"z", finished, 10002}});
    writePartial(*tasks.at("a"), "12345678");
    send(event(EventsHandling::JobCompletedNotification, tasks.at("a")->uidValue(),
               {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}}));
    drainEvents();
    EXPECT_EQ(tasks.at("a")->stateValue(), finished);
    EXPECT_EQ(order(tasks), "b=0 c=1 x=10000 y=10001 z=10002 a=10003");
    EXPECT_EQ(told(tasks, "UpdateJobPriority") + "|" + told(tasks, "SetJobPriority"), "b=0 c=1|");
}

// A finished download tells the engine its own new value only: the tasks behind it each move up a place, which keeps
// their order in the engine. Whatever next gives the engine a value first gives it theirs, so that a value given
// afterwards is compared with the tasks' values, not with the ones they had.
TEST_F(PriorityTest, AfterAFinishTheNextValueGivenFindsTheEngineWithEveryTasksValue)
{
    struct Case {
        const char* title;
        std::function<void(std::map<std::string, RVUrl::Ptr>&)> giveValue;
    };
    const std::vector<Case> cases = {
        {"a new task's job",
         [this](auto& tasks) { session().handNewTaskToEngine(tasks["n"] = makeTask("n", unfinished)); }},
        {"a step up", [this](auto& tasks) { session().setTaskPriority(1, tasks.at("d")->uidValue()); }},
        {"a renumbering", [this](auto&) { session().updatePriority(); }},
        {"the selection to the top",
         [this](auto& tasks) {
             viewState().setSelectedTasksUids({tasks.at("c")->uidValue()});
             session().moveSelectedTasksTo(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Numbered as the store numbers new tasks, which a finish then renumbers in place.
        std::map<std::string, RVUrl::Ptr> tasks;
        for (const std::string name : {"a", "b", "c", "d"})
            tasks[name] = makeTask(name, unfinished);
        std::map<uint32_t, int64_t> engineHas;
        for (const auto& [name, task] : tasks)
            engineHas[task->uidValue()] = task->priorityValue();
        engine->calls.clear();

        writePartial(*tasks.at("a"), "12345678");
        send(event(EventsHandling::JobCompletedNotification, tasks.at("a")->uidValue(),
                   {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}}));
        drainEvents();
        ASSERT_EQ(order(tasks), "b=0 c=1 d=2 a=10000");
        EXPECT_EQ(told(tasks, "UpdateJobPriority") + "|" + told(tasks, "SetJobPriority"), "a=10000|");

        // A few tasks' values are given in one pass.
        c.giveValue(tasks);
        for (const RecordingEngine::Call& call : engine->calls) {
            if (call.op == "AddJob")
                engineHas[call.job] = call.entity.priority;
            else if (call.op == "UpdateJobPriority" || call.op == "SetJobPriority")
                engineHas[call.job] = call.number;
        }
        for (const auto& [name, task] : tasks) {
            SCOPED_TRACE(name);
            EXPECT_EQ(engineHas[task->uidValue()], task->priorityValue());
        }
        dropAll(tasks);
    }
}

// The values owed after finishes are those of the tasks behind a finished one, still unfinished: the tasks ahead of
// it, finished or not, keep the values the engine has, however many tasks the list holds. They are given from the
// smallest on, whatever the order of the jobs' ids: given the other way, a job would pass one it stays behind, and
// the engine would push a running job back to wait for a moment.
TEST_F(PriorityTest, AfterFinishesOnlyTheTasksBehindThemAreGivenTheirValuesInOrder)
{
    struct Case {
        const char* title;
        std::vector<std::string> finishing;
        std::string owed; // UpdateJobPriority calls before the new task's job, "name=priority", in their order
    };
    const std::vector<Case> cases = {
        {"one in the middle", {"c"}, "d=2 e=3 f=4"},
        {"the last one", {"f"}, ""},
        {"two, the later one ahead of the first", {"d", "b"}, "c=1 e=2 f=3"},
        {"two, the later one behind the first", {"b", "d"}, "c=1 e=2 f=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The jobs' ids fall along the list.
        engine->ids = {600, 500, 400, 300, 200, 100};
        std::map<std::string, RVUrl::Ptr> tasks;
        for (const std::string name : {"a", "b", "c", "d", "e", "f"})
            tasks[name] = makeTask(name, unfinished);
        for (const std::string& name : c.finishing) {
            writePartial(*tasks.at(name), "12345678");
            send(event(EventsHandling::JobCompletedNotification, tasks.at(name)->uidValue(),
                       {{"seconds", int64_t(3)}, {"filesize", int64_t(8)}, {"actuallyloaded", int64_t(8)}}));
            drainEvents();
        }
        engine->calls.clear();
        session().handNewTaskToEngine(tasks["n"] = makeTask("n", unfinished));
        std::map<std::string, RVUrl::Ptr> others = tasks;
        others.erase("n");
        EXPECT_EQ(told(others, "UpdateJobPriority", false) + "|" + told(others, "SetJobPriority"), c.owed + "|");
        dropAll(tasks);
    }
}

TEST_F(PriorityTest, TheSelectionMovesBeforeOrAfterEveryOtherTaskOfItsGroup)
{
    struct Case {
        const char* title;
        std::vector<std::string> selected;
        bool top;
        std::string orderAfter;
    };
    const std::vector<Case> cases = {
        {"the last unfinished to the top", {"d"}, true, "d=0 a=1 b=2 c=3 y=10000 z=10001"},
        {"the first unfinished to the bottom", {"a"}, false, "b=0 c=1 d=2 a=3 y=10000 z=10001"},
        {"two keep their order at the top", {"d", "c"}, true, "c=0 d=1 a=2 b=3 y=10000 z=10001"},
        {"a finished one to the top of the finished", {"z"}, true, "a=0 b=1 c=2 d=3 z=10000 y=10001"},
        {"one of each to the top", {"z", "b"}, true, "b=0 a=1 c=2 d=3 z=10000 y=10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto tasks = makeTasks({{"a", unfinished, 0},
                                      {"b", unfinished, 1},
                                      {"c", unfinished, 2},
                                      {"d", unfinished, 3},
                                      {"y", finished, 10000},
                                      {"z", finished, 10001}});
        std::vector<uint32_t> selected;
        for (const std::string& name : c.selected)
            selected.push_back(tasks.at(name)->uidValue());
        viewState().setSelectedTasksUids(selected);

        std::map<std::string, uint32_t> before;
        for (const auto& [name, task] : tasks)
            before[name] = task->priorityValue();
        session().moveSelectedTasksTo(c.top);
        EXPECT_EQ(order(tasks), c.orderAfter);
        // The engine has every task's final value: told the new ones, and kept the others'.
        for (const auto& [name, task] : tasks) {
            SCOPED_TRACE(name);
            const auto updates = engine->callsOf("UpdateJobPriority");
            const auto uid = task->uidValue();
            const auto last = std::find_if(updates.rbegin(), updates.rend(),
                                           [&](const RecordingEngine::Call& call) { return call.job == uid; });
            EXPECT_EQ(last == updates.rend() ? int64_t(before.at(name)) : last->number, task->priorityValue());
        }
        EXPECT_FALSE(storeContext()->hasChanges());
        dropAll(tasks);
    }
}

// The task's value goes to the engine; the engine's refusal changes nothing.
TEST_F(PriorityTest, ThePriorityGoesToTheEngine)
{
    const auto tasks = makeTasks({{"a", unfinished, 4}});
    const uint32_t uid = tasks.at("a")->uidValue();
    session().tellEnginePriority(uid);
    EXPECT_EQ(told(tasks, "SetJobPriority"), "a=4");
    engine->failing.insert("SetJobPriority");
    session().tellEnginePriority(uid);
    EXPECT_EQ(tasks.at("a")->priorityValue(), 4u);
}

// A long list's renumbering reaches the engine over several passes of the main loop. Each job ends with its task's
// priority; an operation on a job meanwhile first gives it its own, and a value given since is not overtaken.
TEST_F(PriorityTest, ALongListsPrioritiesReachTheEngineInTheOrderGiven)
{
    // Far more than the engine is told in one pass, numbered backwards so that every task gets a new number.
    constexpr uint32_t count = 5000;
    std::vector<RVUrl::Ptr> tasks;
    for (uint32_t i = 0; i < count; ++i) {
        const RVUrl::Ptr task = tasker().newEmptyTaskWithType(0);
        ASSERT_TRUE(task);
        task->setStateValue(i == 0 ? 2 : unfinished);
        task->setIsSuportResumeValue(true); // stopped without a question
        tasks.push_back(task);
    }
    // After all are made: a new task renumbers the others.
    for (uint32_t i = 0; i < count; ++i)
        tasks[i]->setPriorityValue(count - i);
    saveTasks();
    engine->calls.clear();
    const uint32_t running = tasks.front()->uidValue(); // last in the list, so last to be told
    const uint32_t moved = tasks[1]->uidValue();

    session().updatePriority();
    session().singleTaskStop(running);
    const std::vector<std::string> ops = engine->opsLog();
    const auto stop = std::find(ops.begin(), ops.end(), "StopJob " + std::to_string(running));
    ASSERT_NE(stop, ops.end());
    EXPECT_NE(std::find(ops.begin(), stop, "UpdateJobPriority " + std::to_string(running)), stop)
        << "the stop overtook the priority";
    session().setTaskPriority(-1, moved);

    // The engine's last word on each job, once every priority is given.
    std::map<uint32_t, int64_t> told;
    const auto allTold = [&] {
        told.clear();
        for (const RecordingEngine::Call& call : engine->calls)
            if (call.op == "UpdateJobPriority" || call.op == "SetJobPriority")
                told[call.job] = call.number;
        return told.size() == count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!allTold() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    drainEvents();
    ASSERT_TRUE(allTold());
    size_t wrong = 0;
    for (const RVUrl::Ptr& task : tasks)
        wrong += told[task->uidValue()] != int64_t(task->priorityValue()) ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << "jobs whose priority in the engine is not their task's";
    EXPECT_EQ(tasks[1]->priorityValue(), count - 1) << "the moved task is last but one";
    std::set<uint32_t> updated;
    for (const RecordingEngine::Call& call : engine->callsOf("UpdateJobPriority"))
        EXPECT_TRUE(updated.insert(call.job).second) << "job " << call.job << " is told twice";
}

} // namespace
} // namespace AppTests
