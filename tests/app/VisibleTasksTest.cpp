// The visible list on its own, without the controller or a task manager: made from the tasks it was given and the
// tag manager's selection, and read by whoever follows its word that it changed.
#include "ListOnTaskStore.h"

#include "App/TaskList/VisibleTasks.h"
#include "App/TaskList/ViewState.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "support/QtEventLoop.h"
#include "support/StorelessTasker.h"
#include "support/TaskNames.h"
#include "support/TaskStoreFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using TestSupport::fileNamesOf;

TEST(VisibleTasksTest, TheGivenSourcesMakeTheListTheWindowsAreHanded)
{
    TestSupport::application();
    TestSupport::TempDir dir;
    const std::unique_ptr<Platform::ObjectContext> store = TestSupport::openTaskStore(dir);
    ASSERT_TRUE(store);
    const RVTag::Ptr work = store->insertNewObject<RVTag>(RVTag::entityName);
    work->setName("Work");
    uint32_t uid = 0;
    const auto task = [&](const std::string& name, int state, uint32_t priority) {
        const RVUrl::Ptr made = store->insertNewObject<RVUrl>(RVUrl::entityName);
        made->setUid(++uid);
        made->setTypeValue(0);
        made->setStateValue(state);
        made->setPriorityValue(priority);
        made->setTargetFilePath(dir.pathOf(name));
        return made;
    };
    const RVUrl::Ptr running = task("running.bin", 2, 2);
    const RVUrl::Ptr finished = task("finished.bin", 9, 0);
    const RVUrl::Ptr paused = task("paused.bin", 6, 1);
    task("hidden.bin", 2, 3)->setIsHiddenTask(true);
    running->addTagsObject(work);
    finished->addTagsObject(work);

    KavoTasker noStore = TestSupport::storelessTasker();
    const auto tagger = std::make_unique<KavoTagger>(dir.path());
    ViewState view;
    VisibleTasks list(noStore, *tagger, view);
    std::vector<RVTask::Ptr> shown;
    QObject::connect(&list, &VisibleTasks::visibleTasksChanged, &list, [&] { shown = list.rvVisibleTasks(); });
    list.loadTasks(store->fetch<RVTask>(RVUrl::entityName));

    struct Case {
        int filter;
        bool workSelected;
        std::string search;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {0, false, "", {"finished.bin", "paused.bin", "running.bin"}},
        {1, false, "", {"running.bin"}},
        {0, true, "", {"finished.bin", "running.bin"}},
        {4, true, "", {"finished.bin"}},
        {0, false, "PAUSED", {"paused.bin"}},
        // No name holds it: the tasks that carry the tag, found in the search's second round.
        {0, false, "work", {"finished.bin", "running.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", Work " << c.workSelected << ", '" << c.search
                                        << "'");
        tagger->setSelectedTags(c.workSelected ? std::vector<RVTag::Ptr>{work} : std::vector<RVTag::Ptr>{});
        view.setSearchString(c.search);
        list.applyFilter(c.filter);
        EXPECT_EQ(fileNamesOf(list.rvVisibleTasks()), c.shown);
        EXPECT_EQ(shown, list.rvVisibleTasks());
        // The ids the list model takes line up with the rows.
        std::vector<uint32_t> uids;
        for (const RVTask::Ptr& row : list.rvVisibleTasks())
            uids.push_back(row->uidValue());
        EXPECT_EQ(list.visibleRows()->uids, uids);
    }
}

// The list over a task manager's store, as the application has it, with what it told the model.
class FollowedList : public testing::Test, protected AppTests::ListOnTaskStore {
protected:
    FollowedList()
    {
        QObject::connect(&list, &VisibleTasks::rowsInserted, &list,
                         [this](int first, int count) { told << "insert " << first << "+" << count << ";"; });
        QObject::connect(&list, &VisibleTasks::rowsRemoved, &list,
                         [this](int first, int count) { told << "remove " << first << "+" << count << ";"; });
        QObject::connect(&list, &VisibleTasks::rowMoved, &list,
                         [this](int from, int to) { told << "move " << from << ">" << to << ";"; });
        QObject::connect(&list, &VisibleTasks::rowsChanged, &list,
                         [this](const std::vector<uint32_t>& uids) { told << "change " << uids.size() << ";"; });
        QObject::connect(&list, &VisibleTasks::visibleTasksChanged, &list, [this] { told << "reset;"; });
    }

    // A task made as the intake makes one: at the end of the list, taken by the list when it hears of it.
    RVUrl::Ptr made(const std::string& name, int state)
    {
        const RVUrl::Ptr task = tasker->newEmptyTaskWithType(0);
        task->setDecodedTargetFilePath(dir.pathOf(name));
        task->setStateValue(state);
        return task;
    }

    std::vector<std::string> rows() const { return fileNamesOf(list.rvVisibleTasks()); }
    std::string heard() { return std::exchange(told, {}).str(); }

    std::ostringstream told;
};

// One task's change: the list decides itself whether its row goes, comes, moves or stays, and ends with the rows a
// rebuild would make.
TEST_F(FollowedList, AChangedTaskTakesTheRowARebuildWouldGiveIt)
{
    const RVTag::Ptr work = store->insertNewObject<RVTag>(RVTag::entityName);
    work->setName("Work");
    struct Case {
        const char* what;
        int filter;
        std::string sortKey;
        bool workSelected;
        std::function<void(RVUrl& task)> change;
        std::string heard;
    };
    const auto finish = [](RVUrl& task) { task.setStateValue(TaskState::finished); };
    const Case cases[] = {
        {"a download that finishes leaves the active tasks", 1, "priority", false, finish, "remove 1+1;"},
        {"a download that finishes joins the completed ones", 4, "priority", false, finish, "insert 0+1;"},
        {"progress shows the row anew where it is", 0, "priority", false,
         [](RVUrl& task) { task.setLoadedSizeValue(task.loadedSizeValue() + 100); }, "change 1;"},
        {"a renamed task moves in the name sort", 0, "targetFileNameRepresentationLowerCase", false,
         [&](RVUrl& task) { task.setDecodedTargetFilePath(dir.pathOf("zz.bin")); }, "move 2>3;"},
        {"a task hidden leaves every filter", 0, "priority", false, [](RVUrl& task) { task.setIsHiddenTask(true); },
         "remove 1+1;"},
        {"a task outside the selected tag changes no row", 0, "priority", true, finish, ""},
        {"a task given the selected tag comes in", 0, "priority", true, [&](RVUrl& task) { task.addTagsObject(work); },
         "insert 1+1;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RVUrl::Ptr> tasks = {made("b.bin", TaskState::downloading),
                                               made("c.bin", TaskState::downloading),
                                               made("d.bin", TaskState::suspended), made("a.bin", TaskState::finished)};
        tasks[0]->addTagsObject(work);
        tasks[3]->addTagsObject(work);
        tagger->setSelectedTags(c.workSelected ? std::vector<RVTag::Ptr>{work} : std::vector<RVTag::Ptr>{});
        list.setSortString(c.sortKey);
        list.setSortAsk(true);
        list.applyFilter(c.filter);
        heard();

        c.change(*tasks[1]);
        list.taskChanged(tasks[1]->uidValue());
        EXPECT_EQ(heard(), c.heard);
        EXPECT_EQ(rows(), rebuilt());

        for (const RVUrl::Ptr& task : tasks)
            task->setIsDeletedTask(true);
    }
}

// Tasks made in one pass: one insert where they land together, one reset of the rows where they land apart; never a
// row per task, never a rebuild.
TEST_F(FollowedList, TasksAddedTogetherMakeOneChangeOfTheRows)
{
    made("m.bin", TaskState::suspended);
    made("n.bin", TaskState::suspended);
    list.applyFilter(0);
    heard();

    struct Case {
        const char* what;
        std::string sortKey;
        std::vector<std::string> names;
        std::string heard;
    };
    const Case cases[] = {
        {"after every row, by priority", "priority", {"p1.bin", "a1.bin", "z1.bin"}, "insert 2+3;"},
        {"all before the first row, by name",
         "targetFileNameRepresentationLowerCase",
         {"01.bin", "00.bin"},
         "insert 0+2;"},
        {"on either side of a row, by name", "targetFileNameRepresentationLowerCase", {"a3.bin", "zz3.bin"}, "reset;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.setSortString(c.sortKey);
        list.applyFilter();
        heard();
        std::vector<uint32_t> uids;
        for (const std::string& name : c.names)
            uids.push_back(made(name, TaskState::queued)->uidValue());
        list.tasksAdded(uids);
        EXPECT_EQ(heard(), c.heard);
        EXPECT_EQ(rows(), rebuilt());
        EXPECT_FALSE(list.isFollowing());
    }
}

} // namespace
