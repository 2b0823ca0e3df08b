// One rebuild of the list's rows over a list longer than one run of its sort: the same rows whether it runs at once
// or a little at a time, in the order one stable sort of the keys gives.
#include "App/TaskList/ListRebuild.h"
#include "Model/Records/RVUrl.h"
#include "support/TaskNames.h"
#include "support/TaskStoreFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using TestSupport::fileNamesOf;

std::vector<uint32_t> uidsOf(const std::vector<RVTask::Ptr>& tasks)
{
    std::vector<uint32_t> uids;
    for (const RVTask::Ptr& task : tasks)
        uids.push_back(task->uidValue());
    return uids;
}

TEST(ListRebuildTest, InSlicesItShowsTheStableOrderOfItsKeysAndItsSearch)
{
    TestSupport::TempDir dir;
    const auto store = TestSupport::openTaskStore(dir);
    ASSERT_TRUE(store);
    // Three runs of the sort and a bit, few distinct keys: most keys are equal and go by the order given.
    constexpr int count = 3 * 8192 + 100;
    std::vector<RVTask::Ptr> tasks;
    for (int i = 0; i < count; ++i) {
        auto task = store->insertNewObject<RVUrl>(RVUrl::entityName);
        task->setUid(uint32_t(i + 1));
        task->setTypeValue(0);
        task->setTargetFilePath(dir.pathOf("file-" + std::to_string((i * 7919) % 13) + "-" + std::to_string(i)));
        task->setFileSizeValue(int64_t((i * 31) % 5));
        task->setPriorityValue(uint32_t((i * 17) % 11));
        task->setIsHiddenTask(i % 97 == 0);
        tasks.push_back(task);
    }
    // What one stable sort of the shown tasks gives.
    const auto stableOrder = [&](const std::string& key, bool ascending) {
        const TaskListFilter::Sorting sorting(key, ascending);
        std::vector<RVTask::Ptr> sorted;
        for (const RVTask::Ptr& task : tasks)
            if (!task->isHiddenTask().toBool())
                sorted.push_back(task);
        std::stable_sort(sorted.begin(), sorted.end(), [&](const RVTask::Ptr& a, const RVTask::Ptr& b) {
            return sorting.before(sorting.keyOf(*a), sorting.keyOf(*b));
        });
        return sorted;
    };

    struct Case {
        std::string key;
        bool ascending;
        std::string search;
    };
    const std::vector<Case> cases = {
        {"fileSize", true, ""},        {"fileSize", false, ""},
        {"priority", true, ""},        {"targetFileNameRepresentationLowerCase", false, ""},
        {"fileSize", true, "file-3-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + (c.ascending ? " up '" : " down '") + c.search + "'");
        const ListRebuild::Settings settings{c.key, c.ascending, false, 0, {}, c.search};
        ListRebuild atOnce(tasks, settings);
        atOnce.run();
        // A deadline already past: each call gets on by the least it can.
        ListRebuild inSlices(tasks, settings);
        int slices = 1;
        while (!inSlices.runUntil(std::chrono::steady_clock::time_point::min()))
            ++slices;
        EXPECT_GT(slices, 100);

        const VisibleRows expected = TaskListFilter::search(stableOrder(c.key, c.ascending), c.search);
        EXPECT_EQ(fileNamesOf(atOnce.visible().tasks), fileNamesOf(expected.tasks));
        EXPECT_EQ(fileNamesOf(inSlices.visible().tasks), fileNamesOf(expected.tasks));
        // The ids beside the rows are the rows' own, which the list model takes without reading the records.
        EXPECT_EQ(atOnce.visible().uids, uidsOf(expected.tasks));
        EXPECT_EQ(inSlices.visible().uids, uidsOf(expected.tasks));
        EXPECT_EQ(expected.uids, uidsOf(expected.tasks));
    }
}

} // namespace
