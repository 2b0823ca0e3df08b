/*
 * Runs one long script of changes to tags and tasks, and after each step compares the count a tag
 * reports with one made by walking its tasks. The steps build on each other: a step starts from
 * the links and marks the earlier ones left, so moving or dropping one changes what later ones
 * exercise. Records are looked up by name or uid at the moment of use, because the store is
 * reopened midway. The comparison covers all tags in the store, so a change that leaks into an
 * uninvolved tag shows up too.
 */
#include "Model/Records/RVTag.h"
#include "Model/Records/RVUrl.h"
#include "TagsFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using Platform::Value;

namespace {

// A tag's shown tasks counted the long way: each of its tasks read, those marked deleted or hidden (a mark counts
// only when it is 1) left out.
int walkedCount(const RVTag& tag)
{
    int count = 0;
    // The relation yields general managed objects, so the cast skips anything that is not a task.
    // An unset mark is not 1 and leaves the task shown, as 0 and false do.
    for (const Platform::ManagedObject::Ptr& object : tag.relatedObjects("tasks"))
        if (const auto* task = dynamic_cast<const RVTask*>(object.get());
            task && task->value("isDeletedTask").toInt64() != 1 && task->value("isHiddenTask").toInt64() != 1)
            ++count;
    return count;
}

// The store's default tags, three of our own made by the tag manager, and six tasks.
class TagCountsTest : public TagsTest::TagsFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first: makeTag() and the inserts below need its tagger and
        // context.
        TagsFixture::SetUp();
        for (int i = 0; i < 3; ++i)
            makeTag(i);
        for (uint32_t uid = 1; uid <= 6; ++uid)
            context->insertNewObject<RVUrl>(RVUrl::entityName)->setUid(uid);
    }

    void makeTag(int i) { tagger->addTagWithName("tag" + std::to_string(i)); }

    // The records by name and uid: found anew after each read of the store.
    RVTag::Ptr tag(int i) const
    {
        for (RVTag::Ptr& tag : context->fetch<RVTag>(RVTag::entityName))
            if (tag->name() == "tag" + std::to_string(i))
                return tag;
        return nullptr;
    }
    RVUrl::Ptr task(uint32_t uid) const
    {
        for (RVUrl::Ptr& task : context->fetch<RVUrl>(RVUrl::entityName))
            if (task->uidValue() == uid)
                return task;
        // Null is a normal answer here: the last step asks for uids whose tasks were deleted
        // earlier.
        return nullptr;
    }
};

// The kept count follows every way a task joins or leaves a tag and takes or loses a mark, step by step.
TEST_F(TagCountsTest, KeptCountsEqualTheWalkAfterEveryChange)
{
    // The lambdas capture by reference and run in the loop below, so tag() and task() find the
    // records as they are at that step.
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"tags given from the task's side",
         [&] {
             task(1)->addTagsObject(tag(0));
             task(1)->addTagsObject(tag(1));
         }},
        {"tasks given from the tag's side",
         [&] {
             for (uint32_t uid : {2u, 3u, 4u})
                 tag(0)->addTasksObject(task(uid));
             // Task 3 now has two tags, so a later mark on it has to change both counts. At this
             // point tag0 holds tasks 1 to 4 and tag1 holds 1 and 3.
             tag(1)->addTasksObject(task(3));
         }},
        {"links made twice",
         [&] {
             // Both links exist already, so tag0 must stay at 4 and not rise to 6.
             task(1)->addTagsObject(tag(0));
             tag(0)->addTasksObject(task(1));
         }},
        {"a tag taken from a task", [&] { task(1)->removeTagsObject(tag(1)); }},
        {"marked deleted", [&] { task(2)->setIsDeletedTaskValue(true); }},
        {"the deleted mark cleared", [&] { task(2)->setIsDeletedTask(Value()); }},
        {"marked hidden with 1 on a task of two tags", [&] { task(3)->setIsHiddenTask(Value(int64_t(1))); }},
        {"a hidden task given a tag and taken from another",
         [&] {
             // The task is hidden, so joining tag2 must not raise that count and leaving tag1 must
             // not lower the other.
             task(3)->addTagsObject(tag(2));
             task(3)->removeTagsObject(tag(1));
         }},
        {"marked deleted while hidden, then the hidden mark cleared",
         [&] {
             task(3)->setIsDeletedTaskValue(true);
             // One mark is enough to leave a task out: clearing the hidden one must not bring it
             // back while it is marked deleted.
             task(3)->setIsHiddenTask(Value(false));
         }},
        {"marks set again to what they are",
         [&] {
             task(3)->setIsDeletedTaskValue(true);
             // Going from unset to 0 changes the stored value but not whether the task is shown.
             task(4)->setIsHiddenTask(Value(int64_t(0)));
             task(4)->setIsHiddenTask(Value(int64_t(0)));
         }},
        {"a task marked before it has any tag, then tagged",
         [&] {
             task(5)->setIsHiddenTask(Value(true));
             tag(1)->addTasksObject(task(5));
             tag(2)->addTasksObject(task(5));
         }},
        {"marks set in bulk, unannounced",
         [&] {
             // Tag0 falls from 3 to 1 as tasks 4 and 1 leave the count, while tag1 and tag2 each
             // rise from 0 to 1 with task 5. The counts must follow although no setter of a record
             // ran.
             context->setNumbers("isHiddenTask", {{task(4).get(), 1}, {task(5).get(), 0}});
             context->setNumbers("isDeletedTask", {{task(1).get(), 1}});
         }},
        {"a hidden task and a shown one deleted from the store",
         [&] {
             // Deleting the hidden task must not lower tag0 a second time, while deleting the
             // shown one must take back what it added to tag2.
             context->deleteObject(task(4));
             tag(2)->addTasksObject(task(6));
             context->deleteObject(task(6));
         }},
        {"a task inserted, tagged and deleted before any save",
         [&] {
             RVUrl::Ptr passing = context->insertNewObject<RVUrl>(RVUrl::entityName);
             tag(0)->addTasksObject(passing);
             tag(2)->addTasksObject(passing);
             context->deleteObject(passing);
         }},
        {"the store read again", [&] { reopen(); }},
        {"changes after the read",
         [&] {
             task(1)->setIsDeletedTaskValue(false);
             task(5)->setIsHiddenTask(Value(true));
             tag(1)->addTasksObject(task(2));
         }},
        {"a finished task linked into two tags' folders, then taken out of one",
         [&] {
             RVUrl::Ptr finished = finishedTask(downloads / "clip.mkv");
             // The uid makes this task reachable for the last step, which goes up to 7.
             finished->setUid(7u);
             tag(0)->addCompletedTask(finished);
             tag(2)->addCompletedTask(finished);
             EXPECT_TRUE(tag(0)->removeCompletedTask(finished));
         }},
        {"a tag deleted", [&] { context->deleteObject(tag(1)); }},
        {"a tag removed by the tag manager, its tasks going to the default tag",
         [&] { ASSERT_TRUE(tagger->removeTag(tag(2))); }},
        {"a tag made and given a hidden task and a shown one",
         [&] {
             makeTag(3);
             tag(3)->addTasksObject(task(5));
             tag(3)->addTasksObject(task(2));
         }},
        {"read again once more", [&] { reopen(); }},
        {"every task taken from its tags",
         [&] {
             for (uint32_t uid = 1; uid <= 7; ++uid)
                 if (RVUrl::Ptr found = task(uid))
                     for (const RVTag::Ptr& tag : found->tags())
                         found->removeTagsObject(tag);
         }},
    };
    int shownSeen = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (const RVTag::Ptr& tag : context->fetch<RVTag>(RVTag::entityName)) {
            // Names the tag in the failure output, next to the step.
            SCOPED_TRACE(tag->name().value_or(""));
            EXPECT_EQ(tag->shownTaskCount(), walkedCount(*tag));
            shownSeen += walkedCount(*tag);
        }
    }
    // Two counts that are both zero agree as well, so this makes sure that the comparison had
    // shown tasks to work on.
    EXPECT_GT(shownSeen, 0) << "the steps leave tags with shown tasks to count";
}

} // namespace
