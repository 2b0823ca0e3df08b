// The visible list: state filters, sort keys, selected tags and the search, as the list model shows them.
#include "TagsFixture.h"

#include <atomic>
#include <thread>

namespace AppTests {
namespace {

using NameList = std::vector<std::string>;

// Remembers the tasks made through task() in creation order, so that prioritiesInOrder() can
// number them 0, 1, 2 and so on. Tests call it after their last task(), since it covers only the
// tasks made so far.
class FilterSearchTest : public TagsFixture {
protected:
    // A task named `name` in `state`.
    RVUrl::Ptr task(const std::string& name, int state, bool scheduled = false)
    {
        const RVUrl::Ptr task = makeTask(name, state);
        task->setIsScheduledValue(scheduled);
        made.push_back(task);
        return task;
    }
    // Priorities in the order the tasks were made (the store numbers finished tasks after the others).
    void prioritiesInOrder()
    {
        for (size_t i = 0; i < made.size(); ++i)
            made[i]->setPriorityValue(uint32_t(i));
    }

    std::vector<RVUrl::Ptr> made;
};

// The numbers given to task() are states and those given to applyFilter() are filters, on
// unrelated scales: a finished task has state 9 and shows under filter 4.
TEST_F(FilterSearchTest, EachStateFilterShowsItsTasks)
{
    task("downloading", 2);
    task("queued", 5);
    task("resumable", 11);
    task("suspended", 6);
    task("suspended-scheduled", 6, true);
    task("scheduled", 7);
    task("downloading-scheduled", 2, true);
    task("resumable-scheduled", 11, true);
    task("finished", 9);
    task("failed", 8);
    // In state 9 like the finished task above, but of another type: expected under filter 0 and
    // missing under filter 4.
    task("finished-other-type", 9)->setTypeValue(1);
    // This task and the deleted one are in state 2, which filters 0 and 1 show, yet they appear in
    // no expected list.
    const RVUrl::Ptr hidden = task("hidden", 2);
    hidden->setIsHiddenTask(true);
    task("deleted", 2)->setIsDeletedTaskValue(true);
    prioritiesInOrder();

    struct Case {
        int filter;
        NameList shown; // by priority: the order the tasks were made in
    };
    // Filters 1 and 2 go by state, whether or not the task is scheduled. Filter 3 takes state 7
    // and also tasks with the scheduled flag, so suspended-scheduled (state 6) is expected under
    // both 2 and 3.
    const std::vector<Case> cases = {
        {0,
         {"downloading", "queued", "resumable", "suspended", "suspended-scheduled", "scheduled",
          "downloading-scheduled", "resumable-scheduled", "finished", "failed", "finished-other-type"}},
        {1, {"downloading", "queued", "resumable", "downloading-scheduled", "resumable-scheduled"}},
        {2, {"suspended", "suspended-scheduled"}},
        {3, {"suspended-scheduled", "scheduled", "downloading-scheduled", "resumable-scheduled"}},
        {4, {"finished"}},
        {5, {}},
        {-1, // counts as 0
         {"downloading", "queued", "resumable", "suspended", "suspended-scheduled", "scheduled",
          "downloading-scheduled", "resumable-scheduled", "finished", "failed", "finished-other-type"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        face().visibleTasks().applyFilter(c.filter);
        EXPECT_EQ(face().visibleTasks().currentFilter(), std::max(c.filter, 0));
        EXPECT_EQ(visibleNames(), c.shown);
        // Without a number the filter in force stays.
        face().visibleTasks().applyFilter();
        EXPECT_EQ(visibleNames(), c.shown);
    }
}

TEST_F(FilterSearchTest, TheListSortsByItsKeysAndTreatsOthersAsPriority)
{
    // b, C and a get priorities 0, 1 and 2, sizes 30, 10 and 20, and times two, zero and one hours
    // after the base. The capital C shows that names sort regardless of case: a plain byte
    // comparison would put C.bin first.
    const RVUrl::Ptr b = task("b.bin", 9);
    const RVUrl::Ptr c = task("C.bin", 9);
    const RVUrl::Ptr a = task("a.bin", 9);
    b->setFileSizeValue(30);
    c->setFileSizeValue(10);
    a->setFileSizeValue(20);
    const Platform::Date day{std::chrono::milliseconds(1700000000000)};
    b->setCreateTime(day + std::chrono::hours(2));
    c->setCreateTime(day);
    a->setCreateTime(day + std::chrono::hours(1));
    prioritiesInOrder();

    struct Case {
        std::string key;
        bool ascending;
        NameList shown;
    };
    // An unknown key falls back to priority but keeps the direction: descending gives a (2), C
    // (1), b (0).
    const std::vector<Case> cases = {
        {"", true, {"b.bin", "C.bin", "a.bin"}}, // priority by default
        {"priority", false, {"a.bin", "C.bin", "b.bin"}},
        {"fileSize", true, {"C.bin", "a.bin", "b.bin"}},
        {"createTime", false, {"b.bin", "a.bin", "C.bin"}},
        {"targetFileNameRepresentationLowerCase", true, {"a.bin", "b.bin", "C.bin"}},
        {"url; an attribute nobody sorts by", false, {"a.bin", "C.bin", "b.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        face().visibleTasks().setSortString(c.key);
        face().visibleTasks().setSortAsk(c.ascending);
        face().visibleTasks().applyFilter(0);
        EXPECT_EQ(visibleNames(), c.shown);
    }
    // An empty key resets the direction as well: after applyFilter() the descending order set here
    // is ascending again, unlike with the unknown key above.
    face().visibleTasks().setSortString("");
    face().visibleTasks().setSortAsk(false);
    face().visibleTasks().applyFilter();
    EXPECT_EQ(face().visibleTasks().sortString(), "priority");
    EXPECT_TRUE(face().visibleTasks().sortAsk());
}

// Updates the list with followNewTasks() and takes a full applyFilter() over the same tasks as the
// expected result. Tasks of earlier cases are not cleared away, so later cases work on a longer
// list.
TEST_F(FilterSearchTest, FollowingNewTasksShowsWhatAFullRebuildShows)
{
    const RVTag::Ptr music = face().tagger()->tagWithName("music");
    const RVTag::Ptr video = face().tagger()->tagWithName("video");
    const Platform::Date day{std::chrono::milliseconds(1700000000000)};
    // Sizes and times repeat, so that equal keys go by priority, then by the order the tasks were stored.
    const auto add = [&](const std::string& name, int state, const RVTag::Ptr& tag) {
        const RVUrl::Ptr made = task(name, state);
        // The local made hides the fixture's vector, hence this->made. task() has already appended
        // to it, so the first task counts as 1 and gets size 10 and the base time plus one hour;
        // the fourth gets size 10 again and the base time itself.
        made->setFileSizeValue(int64_t(10 * (this->made.size() % 3)));
        made->setCreateTime(day + std::chrono::hours(this->made.size() % 4));
        if (tag)
            made->addTagsObject(tag);
        return made;
    };
    // Reads rvTasks() and visibleNames() together, so that a change reaching only one of them is
    // caught.
    const auto rows = [&] {
        NameList sorted;
        for (const RVTask::Ptr& task : face().visibleTasks().rvTasks())
            sorted.push_back(task->targetFileName());
        return std::make_pair(sorted, visibleNames());
    };

    struct Case {
        std::string key;
        bool ascending;
        int filter;
        std::vector<RVTag::Ptr> selected;
        std::string search;
    };
    const std::vector<Case> cases = {
        {"priority", true, 0, {}, ""},
        {"priority", false, 1, {}, ""},
        {"createTime", true, 0, {music}, ""},
        {"fileSize", false, 0, {}, ""},
        {"targetFileNameRepresentationLowerCase", true, 4, {music, video}, ""},
        {"fileSize", true, 0, {}, "mp3"},
        {"createTime", false, 2, {video}, "vid"}, // found by the tag's name
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.key << (c.ascending ? " up" : " down") << ", filter " << c.filter << ", "
                                        << c.selected.size() << " tag(s), '" << c.search << "'");
        const std::string n = std::to_string(i);
        // The list as a full rebuild left it, the store numbered as it numbers tasks.
        const RVUrl::Ptr moved = add("moved-" + n + ".mp3", 9, music);
        const RVUrl::Ptr hidden = add("hidden-" + n + ".bin", 6, video);
        const RVUrl::Ptr removed = add("removed-" + n + ".mp3", 2, nullptr);
        const RVUrl::Ptr marked = add("marked-" + n + ".bin", 9, music);
        face().visibleTasks().setSortString(c.key);
        face().visibleTasks().setSortAsk(c.ascending);
        face().tagger()->setSelectedTags(c.selected);
        face().viewState().setSearchString(c.search);
        face().visibleTasks().applyFilter(c.filter);

        // The batch: new tasks, some of them gone again or hidden, and shown tasks hidden, deleted and renumbered.
        add("new-" + n + ".mp3", 5, music);
        add("new-" + n + ".bin", 9, video)->setPriorityValue(moved->priorityValue());
        add("new-" + n + "-paused.mp3", 6, video);
        add("new-hidden-" + n + ".mp3", 2, music)->setIsHiddenTask(true);
        add("new-marked-" + n + ".mp3", 5, music)->setIsDeletedTaskValue(true);
        // Created and deleted before followNewTasks() is called, so following has to cope with a
        // new task that is already gone.
        face().tasker()->deleteTask(add("new-removed-" + n + ".mp3", 5, nullptr)->uidValue());
        hidden->setIsHiddenTask(true);
        face().tasker()->deleteTask(removed->uidValue());
        marked->setIsDeletedTaskValue(true);
        moved->setPriorityValue(0);
        saveTasks();

        // Taken after the batch is saved, so the comparison isolates the call itself: the rows may
        // change only once the loop runs.
        const auto before = rows();
        face().visibleTasks().followNewTasks();
        EXPECT_EQ(rows(), before) << "the list changes in a later pass";
        ASSERT_TRUE(runLoopUntil([&] { return !face().visibleTasks().isFollowing(); }));
        const auto followed = rows();
        face().visibleTasks().applyFilter(c.filter);
        EXPECT_EQ(followed, rows());
        // Guards against a case that proves nothing because its batch left the rows alone. In the
        // last case, for example, hidden-6.bin leaves the list and new-6-paused.mp3 enters it.
        EXPECT_NE(followed, before);
    }
}

TEST_F(FilterSearchTest, SelectedTagsNarrowTheListBeforeTheStateFilter)
{
    const RVTag::Ptr music = face().tagger()->tagWithName("music");
    const RVTag::Ptr video = face().tagger()->tagWithName("video");
    task("song", 9)->addTagsObject(music);
    task("clip", 9)->addTagsObject(video);
    const RVUrl::Ptr both = task("both", 2);
    both->addTagsObject(music);
    both->addTagsObject(video);
    task("untagged", 9);
    prioritiesInOrder();

    struct Case {
        std::vector<RVTag::Ptr> selected;
        int filter;
        NameList shown;
    };
    // Several selected tags widen the choice: music and video together give the tasks with either,
    // and the one with both appears once. The state filter then cuts that set: video leaves clip
    // and both, and filter 1 drops clip because it is finished.
    const std::vector<Case> cases = {
        {{}, 0, {"song", "clip", "both", "untagged"}},
        {{music}, 0, {"song", "both"}},
        {{music, video}, 0, {"song", "clip", "both"}},
        {{music}, 4, {"song"}},
        {{video}, 1, {"both"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.shown));
        face().tagger()->setSelectedTags(c.selected);
        face().visibleTasks().applyFilter(c.filter);
        EXPECT_EQ(visibleNames(), c.shown);
    }
}

TEST_F(FilterSearchTest, SearchMatchesNameCommentAddressAndTagNameEachTaskOnce)
{
    const RVTag::Ptr mp3Files = face().tagger()->tagWithName("mp3-files");
    const RVTag::Ptr other = face().tagger()->tagWithName("other");
    task("none.bin", 9)->addTagsObject(other);
    task("tagged.bin", 9)->addTagsObject(mp3Files);
    task("Song.MP3", 9);
    task("commented.bin", 9)->setComment("a good mp3 rip");
    const RVUrl::Ptr address = task("address.bin", 9);
    address->setUrl("http://127.0.0.1/Mp3/address.bin");
    const RVUrl::Ptr twice = task("twice.mp3", 9);
    twice->addTagsObject(mp3Files);
    // Its address contains mp3, but with type 1 it is missing from that search's expected rows;
    // the empty search shows it.
    const RVUrl::Ptr otherType = task("other-type.bin", 9);
    otherType->setUrl("http://127.0.0.1/mp3/other-type.bin");
    otherType->setTypeValue(1);
    task("Café.txt", 9);
    prioritiesInOrder();

    struct Case {
        std::string text;
        NameList shown;
    };
    // For mp3, the four field matches come in priority order 2, 3, 4, 5, and tagged.bin follows
    // although its priority is 1. twice.mp3 matches by name and by tag, and is listed once, among
    // the field matches. Case and accents don't matter, and a question mark stands for one
    // character.
    const std::vector<Case> cases = {
        // The fields' matches in list order, then the tasks found by a tag's name.
        {"mp3", {"Song.MP3", "commented.bin", "address.bin", "twice.mp3", "tagged.bin"}},
        {"MP3-FILES", {"tagged.bin", "twice.mp3"}},
        {"s?ng", {"Song.MP3"}},
        {"cafe", {"Café.txt"}},
        {"nothing like it", {}},
        {"",
         {"none.bin", "tagged.bin", "Song.MP3", "commented.bin", "address.bin", "twice.mp3", "other-type.bin",
          "Café.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        face().viewState().setSearchString(c.text);
        face().visibleTasks().searchAction();
        EXPECT_EQ(visibleNames(), c.shown);
    }
}

TEST_F(FilterSearchTest, FromAnotherThreadTheFilterRunsOnTheMainThreadAndIsWaitedFor)
{
    task("queued", 5);
    task("finished", 9);
    prioritiesInOrder();
    int seenAfterReturn = -1;
    std::atomic<bool> done = false;
    std::thread caller([&] {
        face().visibleTasks().applyFilter(4);
        seenAfterReturn = face().visibleTasks().currentFilter();
        done = true;
    });
    // The caller waits in applyFilter() until the main thread has run the filter, so the loop has
    // to turn before join(); joining first would deadlock. An ASSERT here could return with the
    // thread still joinable, and destroying it then would end the process.
    EXPECT_TRUE(runLoopUntil([&] { return done.load(); }));
    caller.join();
    EXPECT_EQ(seenAfterReturn, 4);
    EXPECT_EQ(visibleNames(), NameList{"finished"});
}

TEST_F(FilterSearchTest, HidingTheSearchFieldShowsTheWholeListAgainInALaterPass)
{
    task("song.mp3", 9);
    task("other.bin", 9);
    prioritiesInOrder();
    face().viewState().setSearchString("mp3");
    face().visibleTasks().applyFilter(0);
    ASSERT_EQ(visibleNames(), NameList{"song.mp3"});

    // Hiding is left to the event loop, so the count is still 0 right after the call. The test
    // doesn't clear the search text itself; the full list at the end comes from the hiding.
    taskList().hideSearch();
    EXPECT_EQ(tagWindows->hideSearchFieldCalls, 0);
    drainEvents();
    EXPECT_EQ(tagWindows->hideSearchFieldCalls, 1);
    EXPECT_EQ(visibleNames(), (NameList{"song.mp3", "other.bin"}));
}

TEST_F(FilterSearchTest, ACompletedTaskJoinsTheCompletedFilterWithItsCompletion)
{
    const RVUrl::Ptr finishing = makeTask("file.bin", 2);
    writePartial(*finishing, "bytes");
    face().visibleTasks().applyFilter(4);
    ASSERT_EQ(visibleNames(), NameList{});
    // No filter is applied again after this event: the completion itself has to bring the task
    // into the list, which may take several turns of the loop.
    send(event(EventsHandling::JobCompletedNotification, finishing->uidValue()));
    EXPECT_TRUE(runLoopUntil([&] { return visibleNames() == NameList{"file.bin"}; }, std::chrono::seconds(5)));
}

} // namespace
} // namespace AppTests
