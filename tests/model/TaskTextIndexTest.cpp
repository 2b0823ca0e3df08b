#include "Model/Store/TaskTextIndex.h"
#include "Model/Records/RVUrl.h"
#include "RecordsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace RecordsTest {
namespace {

class TaskTextIndexTest : public RecordsFixture {
protected:
    TaskTextIndexTest()
    {
        openStore();
        index = std::make_unique<TaskTextIndex>(*context, "url", urlOf);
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

    // The answer of a walk through every task of the store.
    bool walkFinds(std::string_view asked, bool wholeText) const
    {
        const std::vector<RVTask::Ptr> tasks = all<RVTask>();
        return std::any_of(tasks.begin(), tasks.end(), [&](const RVTask::Ptr& task) {
            const std::optional<std::string> url = urlOf(*task);
            return url && (wholeText ? *url == asked : url->starts_with(asked)) && accepts(*task);
        });
    }

    // Every stored text, the same one character shorter and one longer, and texts no task has.
    std::set<std::string> askedTexts() const
    {
        std::set<std::string> asked{"", "http://h/", "http://h/z", "http://h/aaaaaaaaaaaaaaaaaaaaz", "http://i"};
        for (const RVTask::Ptr& task : all<RVTask>())
            if (const std::optional<std::string> url = urlOf(*task)) {
                asked.insert(*url);
                asked.insert(url->substr(0, url->size() - 1));
                asked.insert(*url + "a");
            }
        return asked;
    }

    std::unique_ptr<TaskTextIndex> index;
};

// Texts that begin alike, many of them equal, asked for after each kind of change; the bursts pass the size at
// which the changed entries are merged into the sorted ones, once between two questions and once with a
// question after each change.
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
                 index->anyBeginningWith("http://h/a", accepts);
             }
         }},
        {"changed again and again, back to the text before",
         [&] {
             const std::optional<std::string> before = urlOf(*tasks[4]);
             tasks[4]->setUrl("http://h/zz");
             index->anyEqualTo("http://h/zz", accepts);
             tasks[4]->setUrl("http://h/zzz");
             tasks[4]->setUrl(before);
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
        for (const std::string& text : askedTexts()) {
            EXPECT_EQ(index->anyBeginningWith(text, accepts), walkFinds(text, false)) << "beginning with " << text;
            EXPECT_EQ(index->anyEqualTo(text, accepts), walkFinds(text, true)) << "equal to " << text;
        }
    }
}

} // namespace
} // namespace RecordsTest
