// The visible list on its own, without the controller or a task manager: made from the tasks it was given and the
// tag manager's selection, and read by whoever follows its word that it changed.
#include "App/TaskList/VisibleTasks.h"
#include "App/TaskList/ViewState.h"
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "Model/Store/KavoTasker.h"
#include "Model/Tags/KavoTagger.h"
#include "support/QtEventLoop.h"
#include "support/StorelessTasker.h"
#include "support/TaskNames.h"
#include "support/TaskStoreFile.h"

#include <gtest/gtest.h>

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

} // namespace
