// The task list's model following the visible list through many changes in a row, as the session announces them:
// its rows, and the index it finds a task's row by, stay those of the list without a reset, and rows handed out
// before stay as they were.
#include "app/ListOnTaskStore.h"

#include "App/TaskList/ViewState.h"
#include "App/TaskList/VisibleTasks.h"
#include "Model/Records/RVUrl.h"
#include "Model/Records/TaskStates.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "UI/MainWindow/TaskList/TaskListModel.h"
#include "support/QtEventLoop.h"
#include "support/TaskNames.h"
#include "support/TaskStoreFile.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using TestSupport::fileNamesOf;

class TaskListModelRows : public testing::Test, protected AppTests::ListOnTaskStore {
protected:
    TaskListModelRows()
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }

    void make(const std::string& name)
    {
        const RVUrl::Ptr task = tasker->newEmptyTaskWithType(0);
        task->setDecodedTargetFilePath(dir.pathOf(name));
        task->setStateValue(TaskState::suspended);
        tasks[name] = task;
    }

    // One pass of changes, announced together: "b>o" renames b.bin to o.bin, "-d" hides d.bin, "+d" shows it again;
    // "add c e" makes c.bin and e.bin instead.
    void run(const std::string& step)
    {
        std::istringstream ops(step);
        std::string op;
        std::vector<uint32_t> uids;
        if (step.starts_with("add ")) {
            ops >> op;
            while (ops >> op) {
                make(op + ".bin");
                uids.push_back(tasks[op + ".bin"]->uidValue());
            }
            list.tasksAdded(uids);
            return;
        }
        while (ops >> op) {
            if (const size_t arrow = op.find('>'); arrow != std::string::npos) {
                const RVUrl::Ptr task = tasks.extract(op.substr(0, arrow) + ".bin").mapped();
                const std::string name = op.substr(arrow + 1) + ".bin";
                task->setDecodedTargetFilePath(dir.pathOf(name));
                tasks[name] = task;
                uids.push_back(task->uidValue());
            } else {
                const RVUrl::Ptr& task = tasks.at(op.substr(1) + ".bin");
                task->setIsHiddenTask(op[0] == '-');
                uids.push_back(task->uidValue());
            }
        }
        list.tasksProgressed(uids);
    }

    TaskListModel model{list};
    std::map<std::string, RVUrl::Ptr> tasks;
    int resets = 0;
};

// Each step moves, removes or inserts rows somewhere else in the list; after each, every row's id and every id's row
// are the list's. Rows taken before a step are held over the next one too, as a slow holder would, and never change.
TEST_F(TaskListModelRows, ItsRowsAndTheirIndexFollowEveryChangeOfTheList)
{
    struct Case {
        const char* what;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"rows moved down, up and across each other",
         {"b>o", "p>a", "h>m", "a>q f>c n>e", "o>g", "q>a0", "c>r j>b0 l>k", "e>s"}},
        {"rows removed and put back between moves",
         {"-d", "b>z", "+d", "add c1 c2", "-n", "j>a", "+n", "-z", "a>y", "add zz1", "-c1 -c2", "+z"}},
        {"one pass that moves, removes and puts back",
         {"-f -l", "b>x +f", "p>c -x +l h>a", "add o1 o2 o3", "d>zz -o1 +x", "o2>a0 -c +c"}},
        {"passes that move several rows whose places changed",
         {"j>k150a k099>zz1", "-l", "b>x", "+l -x p>c", "d>zz h>a f>y", "a>q y>b zz>c", "-c -q +x k150a>d0"}},
        {"short moves among many rows", {"d>g", "h>e", "k100>k1015", "k050>k0525 k150>k1485", "p>k1999", "k1015>k100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"b", "d", "f", "h", "j", "l", "n", "p"})
            make(std::string(name) + ".bin");
        // Enough rows that a move by a few is told to the model's index row by row.
        for (int filler = 0; filler < 200; ++filler)
            make("k" + std::string(filler < 10 ? "00" : filler < 100 ? "0" : "") + std::to_string(filler) + ".bin");
        list.setSortString("targetFileNameRepresentationLowerCase");
        list.setSortAsk(true);
        list.applyFilter(0);
        model.setTasks(list.visibleRows());
        resets = 0;

        std::vector<std::pair<std::shared_ptr<const VisibleRows>, std::vector<uint32_t>>> held;
        for (size_t step = 0; step < c.steps.size(); ++step) {
            SCOPED_TRACE(c.steps[step]);
            if (step % 2 == 0)
                held.emplace_back(list.visibleRows(), list.visibleRows()->uids);
            run(c.steps[step]);

            const std::shared_ptr<const VisibleRows> rows = list.visibleRows();
            EXPECT_EQ(fileNamesOf(rows->tasks), rebuilt());
            ASSERT_EQ(model.rowCount(), int(rows->uids.size()));
            for (int row = 0; row < model.rowCount(); ++row) {
                const uint32_t uid = rows->uids[size_t(row)];
                EXPECT_EQ(model.uidAt(row), uid) << "row " << row;
                EXPECT_EQ(model.rowOfUid(uid), row) << "row " << row;
            }
            for (const auto& [kept, uids] : held)
                EXPECT_EQ(kept->uids, uids) << "rows handed out before changed";
            if (step % 2 == 1)
                held.clear();
        }
        EXPECT_EQ(resets, 0) << "the model followed each change on its own";

        for (const auto& [name, task] : tasks)
            task->setIsDeletedTask(true);
        tasks.clear();
    }
}

} // namespace
