#include "Model/Store/TaskTextIndex.h"
#include "Model/Records/RVUrl.h"
#include "RecordsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace RecordsTest {
namespace {

class TaskTextIndexTest : public RecordsFixture {
protected:
    // The same index four times: merging a small store's changes in one slice, merging an entry a question (a
    // check's questions meet a merge all along its way), merging only as changes come (every question of a
    // check meets the merge at the same point), and a question's slice always out of time (cut at the first look
    // at the clock, whatever its count).
    struct Merging {
        const char* what;
        size_t slice;
        std::chrono::microseconds time;
    };
    static constexpr Merging mergings[] = {
        {"merged at once", TaskTextIndex::defaultMergeSlice, TaskTextIndex::defaultMergeTime},
        {"an entry merged a question", 1, TaskTextIndex::defaultMergeTime},
        {"merged as changes come", 0, TaskTextIndex::defaultMergeTime},
        {"out of time at once", 1000, std::chrono::microseconds(0)}};

    TaskTextIndexTest()
    {
        openStore();
        for (const Merging& merging : mergings)
            indexes.push_back(std::make_unique<TaskTextIndex>(*context, "url", urlOf, merging.slice, merging.time));
    }

    RVUrl::Ptr add(uint32_t uid, const std::string& url)
    {
        RVUrl::Ptr task = insert<RVUrl>();
        task->setUid(uid);
        task->setUrl(url);
        return task;
    }

    static std::optional<std::string> urlOf(const RVTask& task)
    {
        const std::string* url = task.value("url").asString();
        return url ? std::optional(*url) : std::nullopt;
    }

    // The asker's test, which changes with the uid alone.
    static bool accepts(const RVTask& task) { return task.uidValue() % 3 != 0; }

    // Every index answers every text as a walk through every task of the store does, for every stored text, the
    // same one character shorter and one longer, texts tasks had before, and texts no task has.
    void expectAnswersOfAWalk()
    {
        std::vector<std::string> found; // the texts of the tasks the asker accepts
        std::set<std::string> asked{"", "http://h/", "http://h/z", "http://h/aaaaaaaaaaaaaaaaaaaaz", "http://i"};
        asked.insert(formerTexts.begin(), formerTexts.end());
        for (const RVTask::Ptr& task : all<RVTask>())
            if (const std::optional<std::string> url = urlOf(*task)) {
                asked.insert(*url);
                asked.insert(url->substr(0, url->size() - 1));
                asked.insert(*url + "a");
                if (accepts(*task))
                    found.push_back(*url);
            }
        for (const std::string& text : asked) {
            const bool equal = std::find(found.begin(), found.end(), text) != found.end();
            for (size_t i = 0; i < indexes.size(); ++i) {
                SCOPED_TRACE(mergings[i].what);
                EXPECT_EQ(indexes[i]->anyEqualTo(text, accepts), equal) << "equal to " << text;
            }
        }
    }

    std::vector<std::unique_ptr<TaskTextIndex>> indexes;
    std::set<std::string> formerTexts;
};

// Texts that begin alike, many of them equal, asked for after each kind of change; the bursts pass the size at
// which the changed entries are merged into the sorted ones, once between two questions and once with a
// question after each change; and changes checked one at a time, each index at many points of its merges.
TEST_F(TaskTextIndexTest, AnswersAsAWalkThroughEveryTaskThroughChanges)
{
    std::vector<RVUrl::Ptr> tasks;
    for (uint32_t i = 0; i < 150; ++i)
        tasks.push_back(add(i, "http://h/" + std::string(i % 11, 'a') + (i % 2 ? "/" : "")));
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as stored", [] {}},
        {"a burst of changes between two questions",
         [&] {
             for (size_t i = 0; i < 120; ++i)
                 tasks[i]->setUrl("http://h/" + std::string(i % 13, 'a') + "b");
         }},
        {"a question after each change",
         [&] {
             for (size_t i = 20; i < 140; ++i) {
                 tasks[i]->setUrl("http://h/" + std::string(i % 5, 'a'));
                 for (const std::unique_ptr<TaskTextIndex>& index : indexes)
                     index->anyEqualTo("http://h/a", accepts);
             }
         }},
        {"changed again and again, back to the text before",
         [&] {
             const std::optional<std::string> before = urlOf(*tasks[4]);
             tasks[4]->setUrl("http://h/zz");
             for (const std::unique_ptr<TaskTextIndex>& index : indexes)
                 index->anyEqualTo("http://h/zz", accepts);
             tasks[4]->setUrl("http://h/zzz");
             tasks[4]->setUrl(before);
         }},
        {"each change checked: texts of their own, texts others have, cleared; each task changed again and again",
         [&] {
             for (size_t i = 0; i < 90; ++i) {
                 SCOPED_TRACE("change " + std::to_string(i));
                 RVUrl& task = *tasks[i * 7 % 20];
                 if (const std::optional<std::string> url = urlOf(task))
                     formerTexts.insert(*url);
                 if (i % 10 == 9)
                     task.setUrl(std::nullopt);
                 else if (i % 3 == 0)
                     task.setUrl("http://h/c" + std::to_string(i));
                 else
                     task.setUrl("http://h/" + std::string(i % 6, 'a') + (i % 4 ? "" : "/"));
                 expectAnswersOfAWalk();
             }
         }},
        {"texts cleared",
         [&] {
             for (size_t i = 0; i < 150; i += 4)
                 tasks[i]->setUrl(std::nullopt);
         }},
        {"the asker's test alone changed",
         [&] {
             for (size_t i = 1; i < 150; i += 5)
                 tasks[i]->setUid(tasks[i]->uidValue() + 1);
         }},
        {"deleted, unsaved and saved",
         [&] {
             for (size_t i = 1; i < 150; i += 3)
                 context->deleteObject(tasks[i]);
             ASSERT_TRUE(context->save());
             for (size_t i = 2; i < 150; i += 3)
                 context->deleteObject(tasks[i]);
         }},
        {"gone records replaced by new ones with their texts",
         [&] {
             std::vector<std::string> texts;
             for (size_t i = 1; i < 150; i += 3)
                 if (const std::optional<std::string> url = urlOf(*tasks[i]))
                     texts.push_back(*url);
             tasks.clear();
             for (size_t i = 0; i < texts.size(); ++i)
                 add(uint32_t(1000 + i), texts[i]);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        expectAnswersOfAWalk();
    }
}

// Built a slice at a time (a record a slice, each past its deadline) while the store changes between the slices:
// records walked already and records not yet are changed, cleared and deleted, and new ones come; one index is
// asked midway, which makes the rest of its build at once. Once built, every index answers as a walk does.
TEST_F(TaskTextIndexTest, ABuildInSlicesAnswersAsAWalkWhateverChangedBetweenItsSlices)
{
    std::vector<RVUrl::Ptr> tasks;
    for (uint32_t i = 0; i < 40; ++i)
        tasks.push_back(add(i, "http://h/" + std::string(i % 7, 'a') + (i % 2 ? "/" : "")));
    const size_t askedMidway = indexes.size() - 1;
    std::vector<bool> built(indexes.size(), false);
    for (size_t slice = 0; std::find(built.begin(), built.end(), false) != built.end(); ++slice) {
        ASSERT_LT(slice, 1000u) << "the builds never end";
        for (size_t i = 0; i < indexes.size(); ++i)
            if (!built[i])
                built[i] = indexes[i]->build(std::chrono::steady_clock::time_point::min());
        RVUrl& task = *tasks[slice * 7 % tasks.size()];
        if (const std::optional<std::string> url = urlOf(task))
            formerTexts.insert(*url);
        if (slice % 9 == 8)
            context->deleteObject(tasks[slice * 7 % tasks.size()]);
        else if (slice % 5 == 4)
            task.setUrl(std::nullopt);
        else
            task.setUrl("http://h/b" + std::to_string(slice));
        if (slice % 4 == 3)
            add(uint32_t(1000 + slice), "http://h/" + std::string(slice % 7, 'a'));
        if (slice == 10) {
            indexes[askedMidway]->anyEqualTo("http://h/", accepts);
            built[askedMidway] = indexes[askedMidway]->build(std::chrono::steady_clock::time_point::min());
            EXPECT_TRUE(built[askedMidway]) << "a question leaves the build unfinished";
        }
    }
    expectAnswersOfAWalk();
}

} // namespace
} // namespace RecordsTest
