// Adding a list on the loop's own thread: the order of its main-thread steps, the cancel question, known URLs
// with the "for all links" box, and an end at quit that neither waits for the main loop nor runs a late step.
#include "App/Intake/BatchAdder.h"
#include "Model/Records/StoreWriteGroup.h"
#include "Platform/MainThread.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Platform::Array;
using TestSupport::runLoopFor;
using TestSupport::runLoopUntil;

// Steps that record themselves as one line each and answer from scripts.
class ScriptedBatch {
public:
    // One line per recorded step, in call order. isKnown, plan, makePackage and dropPackage write
    // nothing, so a comparison of the whole log checks the order of the other steps only.
    std::vector<std::string> log;
    std::set<std::string> known;
    // Used from the front, one for each question. When none is left, askKnown gives a
    // default-built answer.
    std::deque<BatchAdder::KnownUrlAnswer> knownAnswers;
    // When none is left the answer is false, so a question the test did not script lets the batch
    // go on.
    std::deque<bool> cancelAnswers;
    // Called after the add of this URL, on the main thread, as a user's click would come.
    std::string cancelAfter;
    // Declared after the log and the scripts, so it is destroyed before them, while what its steps
    // reach through this still exists.
    std::unique_ptr<BatchAdder> adder;
    // Set by the last step and not cleared here. After a finished batch a test must set it back
    // before it waits again, or the wait ends at once; a stopped batch leaves it false.
    bool ended = false;

    ScriptedBatch()
    {
        TestSupport::application();
        BatchAdder::Steps steps;
        steps.setCount = [this](size_t count) { log.push_back("count " + std::to_string(count)); };
        steps.updateProgress = [this](size_t taken) { log.push_back("progress " + std::to_string(taken)); };
        steps.confirmCancel = [this] {
            log.push_back("cancel?");
            const bool answer = !cancelAnswers.empty() && cancelAnswers.front();
            if (!cancelAnswers.empty())
                cancelAnswers.pop_front();
            return answer;
        };
        steps.deleteAdded = [this](const std::vector<uint32_t>& uids) { log.push_back("delete " + join(uids)); };
        steps.isKnown = [this](const std::string& url, const std::vector<NewTaskPlan>&) {
            return known.count(url) > 0;
        };
        steps.askKnown = [this](const std::string& url) {
            log.push_back("known? " + url);
            const BatchAdder::KnownUrlAnswer answer =
                knownAnswers.empty() ? BatchAdder::KnownUrlAnswer{} : knownAnswers.front();
            if (!knownAnswers.empty())
                knownAnswers.pop_front();
            return answer;
        };
        steps.plan = [](const Platform::Dictionary& params, const std::vector<NewTaskPlan>&) {
            NewTaskPlan plan;
            plan.values = params;
            return plan;
        };
        steps.makePackage = [](NewTaskPlan&) {};
        steps.addPlanned = [this](NewTaskPlan&& plan) -> std::optional<uint32_t> {
            const std::string url = Platform::lookup(plan.values, "url").toString();
            log.push_back("add " + url + " start " + Platform::lookup(plan.values, "startType").toString("-"));
            // The cancel comes before this add has returned its uid. The adder must still take
            // that uid in, or a confirmed cancel would leave this task out of the deletion.
            if (url == cancelAfter)
                adder->cancel();
            // Counts adds, not entries: the first task is 1, a skipped entry uses no number, and
            // the count goes on through later batches of the same object.
            return uint32_t(++_uid);
        };
        steps.startsOnceAllAreIn = [this](uint32_t uid) { log.push_back("later " + std::to_string(uid)); };
        steps.dropPackage = [](const NewTaskPlan&) {};
        steps.finish = [this] { log.push_back("finish"); };
        steps.startAndGoOn = [this](const std::vector<uint32_t>& uids) {
            log.push_back("start " + join(uids));
            ended = true;
        };
        // The steps hold this, so the object must stay where it was built for as long as the adder
        // lives.
        adder = std::make_unique<BatchAdder>(std::move(steps));
    }

    // Runs a batch to its end (bounded).
    void run(const Platform::Dictionary& params)
    {
        // A failed assertion leaves run() only, not the test that called it, so the checks after
        // the call still run on whatever the log holds.
        ASSERT_TRUE(adder->start(Platform::Dictionary(params)));
        ASSERT_TRUE(runLoopUntil([this] { return ended; }));
    }

private:
    // A size above 1 means a uid already follows the bracket, so only later ones get a space: 1
    // and 2 give "[1 2]", an empty list gives "[]".
    static std::string join(const std::vector<uint32_t>& uids)
    {
        std::string text = "[";
        for (uint32_t uid : uids)
            text += (text.size() > 1 ? " " : "") + std::to_string(uid);
        return text + "]";
    }
    int _uid = 0;
};

TEST(BatchAdderTest, AStartAtOnceAddsEveryTaskStoppedAndStartsThemInOrderAfterTheLast)
{
    ScriptedBatch batch;
    batch.run({{"urls", Array{"http://h/1", Platform::Dictionary{{"url", "http://h/2"}}, "magnet:?xt=no-hash",
                              "magnet:?xt=urn:btih:00ff"}},
               {"startType", 1}});
    // The count is of all four entries, before any is judged. The magnet link without a hash gets
    // neither a progress line nor an add, so progress goes from 2 to 4 and the last link becomes
    // task 3. Start type 1 reaches each add as 0, and the uids noted by the "later" lines are
    // started together after finish.
    EXPECT_EQ(batch.log,
              (std::vector<std::string>{"count 4", "progress 1", "progress 2", "progress 4", "add http://h/1 start 0",
                                        "later 1", "add http://h/2 start 0", "later 2",
                                        "add magnet:?xt=urn:btih:00ff start 0", "later 3", "finish", "start [1 2 3]"}));
    // The other start types reach the add unchanged and leave nothing to start at the end. With
    // one URL the log opens with count and progress, so index 2 is the add.
    for (int startType : {0, 2}) {
        SCOPED_TRACE(startType);
        ScriptedBatch other;
        other.run({{"urls", Array{"http://h/1"}}, {"startType", startType}});
        EXPECT_EQ(other.log.back(), "start []");
        EXPECT_EQ(other.log[2], "add http://h/1 start " + std::to_string(startType));
    }
}

TEST(BatchAdderTest, ACancelAskedForEndsTheBatchOnlyWhenConfirmed)
{
    ScriptedBatch confirmed;
    confirmed.cancelAfter = "http://h/2";
    confirmed.cancelAnswers = {true};
    confirmed.run({{"urls", Array{"http://h/1", "http://h/2", "http://h/3"}}, {"startType", 1}});
    // All three entries were read before the first add, hence "progress 3" although the third is
    // not added. The cancel raised inside the second add is asked about only after "later 2", so
    // both uids are in the deletion. Finish and the last step still run, with nothing to start.
    EXPECT_EQ(confirmed.log, (std::vector<std::string>{"count 3", "progress 1", "progress 2", "progress 3",
                                                       "add http://h/1 start 0", "later 1", "add http://h/2 start 0",
                                                       "later 2", "cancel?", "delete [1 2]", "finish", "start []"}));

    ScriptedBatch withdrawn;
    withdrawn.cancelAfter = "http://h/1";
    withdrawn.cancelAnswers = {false};
    withdrawn.run({{"urls", Array{"http://h/1", "http://h/2"}}, {"startType", 1}});
    // A withdrawn cancel costs nothing: the task added before the question stays, the second is
    // added after it, and both are started.
    EXPECT_EQ(withdrawn.log,
              (std::vector<std::string>{"count 2", "progress 1", "progress 2", "add http://h/1 start 0", "later 1",
                                        "cancel?", "add http://h/2 start 0", "later 2", "finish", "start [1 2]"}));
}

// In an answer the first value is OK and the second is the box. The expected log holds only
// questions and adds, with the start type cut off.
struct KnownCase {
    const char* title;
    std::deque<BatchAdder::KnownUrlAnswer> answers;
    std::vector<std::string> log;
};

TEST(BatchAdderTest, KnownUrlsAreAskedUntilTheBoxAnswersForAllLinks)
{
    // Questions come while the entries are read, before any add. That is why the case without the
    // box lists three questions first and then the adds, where k/2 is absent because its answer
    // was a refusal. With the box ticked at k/1, k/2 and k/3 follow that answer unasked.
    const std::vector<KnownCase> cases = {
        {"cancel with the box skips every later known URL",
         {{false, true}},
         {"known? http://k/1", "add http://n/1", "add http://n/2"}},
        {"OK with the box adds every later known URL",
         {{true, true}},
         {"known? http://k/1", "add http://k/1", "add http://n/1", "add http://k/2", "add http://n/2",
          "add http://k/3"}},
        {"without the box each known URL is asked",
         {{true, false}, {false, false}, {true, false}},
         {"known? http://k/1", "known? http://k/2", "known? http://k/3", "add http://k/1", "add http://n/1",
          "add http://n/2", "add http://k/3"}},
    };
    for (const KnownCase& test : cases) {
        SCOPED_TRACE(test.title);
        ScriptedBatch batch;
        batch.known = {"http://k/1", "http://k/2", "http://k/3"};
        batch.knownAnswers = test.answers;
        batch.run({{"urls", Array{"http://k/1", "http://n/1", "http://k/2", "http://n/2", "http://k/3"}}});
        std::vector<std::string> asksAndAdds;
        for (const std::string& line : batch.log) {
            // A match at position 0 is a prefix test. Count, progress, "later" and the closing
            // lines are left out, so a case depends only on what is asked and added.
            if (line.rfind("known?", 0) == 0)
                asksAndAdds.push_back(line);
            else if (line.rfind("add ", 0) == 0)
                asksAndAdds.push_back(line.substr(0, line.find(" start")));
        }
        EXPECT_EQ(asksAndAdds, test.log);
    }
}

TEST(BatchAdderTest, StoppingWhileTheLoopWaitsForTheMainThreadJoinsAtOnceAndRunsNoLateStep)
{
    ScriptedBatch batch;
    ASSERT_TRUE(batch.adder->start({{"urls", Array{"http://h/1", "http://h/2"}}, {"startType", 1}}));
    // The main thread does not run its loop: the loop thread waits for its first step.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(batch.adder->isRunning());
    const auto before = std::chrono::steady_clock::now();
    // Called on the very thread the loop is waiting for. A stop that only joined would never
    // return, so it has to release that wait first; the five seconds are a wide bound for a slow
    // machine.
    batch.adder->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(batch.adder->isRunning());
    // Gives a step that was already queued for the main thread its chance to run. The empty log
    // then proves that it was dropped with the stop.
    runLoopFor(100ms);
    EXPECT_TRUE(batch.log.empty());
    // A stopped adder takes the next batch.
    batch.run({{"urls", Array{"http://h/3"}}});
    EXPECT_EQ(batch.log.back(), "start []");
}

TEST(BatchAdderTest, TheCancelButtonCanBePressedFromTheMainThreadWhileTheLoopRuns)
{
    ScriptedBatch batch;
    Array urls;
    for (int i = 0; i < 200; ++i)
        urls.emplace_back("http://h/" + std::to_string(i));
    // Every press is withdrawn. The checks below do not depend on how many questions were asked,
    // since presses may fall together or come after the last add.
    batch.cancelAnswers = {false, false, false};
    ASSERT_TRUE(batch.adder->start({{"urls", urls}}));
    // The loop runs between presses so that adds can go on; pressing ends early if the batch is
    // already through.
    for (int press = 0; press < 3 && !batch.ended; ++press) {
        runLoopFor(5ms);
        batch.adder->cancel();
    }
    ASSERT_TRUE(runLoopUntil([&] { return batch.ended; }));
    // Withdrawn cancels must neither lose nor repeat an entry, and the batch must finish just
    // once.
    EXPECT_EQ(std::count(batch.log.begin(), batch.log.end(), "finish"), 1);
    EXPECT_EQ(std::count_if(batch.log.begin(), batch.log.end(),
                            [](const std::string& line) { return line.rfind("add ", 0) == 0; }),
              200);
}

// A slice's packages are made on the loop's thread, each before its task is added; at a quit, those of the entries
// not added are dropped, and none other.
TEST(BatchAdderTest, PackagesAreMadeOffTheMainThreadAndDroppedWhenTheirTasksAreNotAdded)
{
    ScriptedBatch batch;
    // Guards what the package steps write, because makePackage runs on the loop's thread while the
    // test reads on the main thread.
    std::mutex mutex;
    std::set<std::string> made;
    std::set<std::string> dropped;
    std::set<std::string> added;
    bool madeOnMain = false;
    bool stopped = false;
    BatchAdder::Steps steps;
    steps.setCount = [](size_t) {};
    steps.updateProgress = [](size_t) {};
    steps.isKnown = [](const std::string&, const std::vector<NewTaskPlan>&) { return false; };
    steps.plan = [](const Platform::Dictionary& params, const std::vector<NewTaskPlan>&) {
        NewTaskPlan plan;
        plan.name = Platform::lookup(params, "url").toString();
        return plan;
    };
    // Setting targetPath marks the plan as having its package. addPlanned checks it, which proves
    // that the package came before the add.
    steps.makePackage = [&](NewTaskPlan& plan) {
        std::lock_guard lock(mutex);
        madeOnMain = madeOnMain || Platform::MainThread::isMainThread();
        made.insert(*plan.name);
        plan.targetPath = *plan.name;
    };
    steps.dropPackage = [&](const NewTaskPlan& plan) {
        std::lock_guard lock(mutex);
        dropped.insert(*plan.name);
    };
    steps.addPlanned = [&](NewTaskPlan&& plan) -> std::optional<uint32_t> {
        EXPECT_TRUE(plan.targetPath);
        added.insert(*plan.name);
        // As a quit would come in a loop an add runs (a question), in the middle of a slice.
        if (added.size() == 70) {
            batch.adder->stop();
            stopped = true;
        }
        return 1;
    };
    steps.finish = [] {};
    steps.startAndGoOn = [&](const std::vector<uint32_t>&) { batch.ended = true; };
    batch.adder = std::make_unique<BatchAdder>(std::move(steps));
    Array urls;
    for (int i = 0; i < 1000; ++i)
        urls.emplace_back("http://h/" + std::to_string(i));
    ASSERT_TRUE(batch.adder->start({{"urls", urls}}));
    ASSERT_TRUE(runLoopUntil([&] { return stopped; }));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(madeOnMain);
    EXPECT_FALSE(batch.ended);
    EXPECT_EQ(added.size(), 70u);
    // Packages are made ahead of the adds, so a stop in the middle of a slice must leave some to
    // drop.
    EXPECT_FALSE(dropped.empty());
    std::set<std::string> addedOrDropped = added;
    // The insert fails for a name that is already there, which catches a dropped package whose
    // task exists. Equality with made then shows that no package was forgotten and none was
    // dropped that had not been made.
    for (const std::string& name : dropped)
        EXPECT_TRUE(addedOrDropped.insert(name).second) << name << " was added and dropped";
    EXPECT_EQ(addedOrDropped, made);
}

// The store writes of a batch are flushed once per group of adds, and no group outlives the batch: the last one
// closes before the finish step, or when the batch is stopped.
TEST(BatchAdderTest, AddsShareOneFlushPerGroupAndTheLastGroupClosesWithTheBatch)
{
    int flushes = 0;
    // Starts as true, so the check also fails if the finish step never runs.
    bool openAtFinish = true;
    ScriptedBatch batch;
    BatchAdder::Steps steps;
    steps.setCount = [](size_t) {};
    steps.updateProgress = [](size_t) {};
    steps.isKnown = [](const std::string&, const std::vector<NewTaskPlan>&) { return false; };
    // Zero matches no add, since the counter is raised before it is compared; the first batch
    // therefore runs to its end.
    size_t stopAfter = 0;
    size_t adds = 0;
    bool stopped = false;
    steps.plan = [](const Platform::Dictionary&, const std::vector<NewTaskPlan>&) { return NewTaskPlan{}; };
    steps.makePackage = [](NewTaskPlan&) {};
    steps.dropPackage = [](const NewTaskPlan&) {};
    steps.addPlanned = [&](NewTaskPlan&&) -> std::optional<uint32_t> {
        EXPECT_TRUE(StoreWriteGroup::isOpen());
        // The address of flushes is the key under which the write is put off. Adds in one group
        // use the same key and so share one flush.
        StoreWriteGroup::putOff(&flushes, [&] { ++flushes; });
        // As a quit would come: from the main loop, in the middle of the batch.
        if (++adds == stopAfter)
            Platform::MainThread::dispatch([&] {
                batch.adder->stop();
                stopped = true;
            });
        return 1;
    };
    steps.finish = [&] { openAtFinish = StoreWriteGroup::isOpen(); };
    steps.startAndGoOn = [&](const std::vector<uint32_t>&) { batch.ended = true; };
    batch.adder = std::make_unique<BatchAdder>(std::move(steps));
    Array urls;
    for (int i = 0; i < 450; ++i)
        urls.emplace_back("http://h/" + std::to_string(i));
    batch.run({{"urls", urls}});
    // 450 adds give three flushes, as groups of 200, 200 and 50 would. The last, partly filled
    // group must be flushed too.
    EXPECT_EQ(flushes, 3);
    EXPECT_FALSE(openAtFinish);

    flushes = 0;
    adds = 0;
    // The stop is queued by the 300th add and runs after that step has returned. The list grows to
    // 5000 so that plenty is left when it comes.
    stopAfter = 300;
    batch.ended = false;
    for (int i = 450; i < 5000; ++i)
        urls.emplace_back("http://h/" + std::to_string(i));
    ASSERT_TRUE(batch.adder->start({{"urls", urls}}));
    ASSERT_TRUE(runLoopUntil([&] { return stopped; }));
    // The stop closes the open group, and the writes put off before it are not lost. The last step
    // does not run, so ended stays false.
    EXPECT_GT(flushes, 0);
    EXPECT_FALSE(StoreWriteGroup::isOpen());
    EXPECT_FALSE(batch.ended);
}

} // namespace
