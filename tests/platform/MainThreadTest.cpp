/*
 * Checks how work reaches the main thread and how a debouncer folds repeated arms into one call.
 * Queued closures and timers run only while a test turns the event loop through the TestSupport
 * helpers, so each test queues first, then turns the loop, then checks. The closures write to the
 * test's locals by reference, which is why the waits come before the results are read.
 */
#include "Platform/MainThread.h"
#include "Platform/Debouncer.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Platform;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

TEST(MainThread, DispatchRunsInALaterPassInOrder)
{
    TestSupport::application();
    EXPECT_TRUE(MainThread::isMainThread());
    std::vector<int> order;
    MainThread::dispatch([&] { order.push_back(1); });
    // Running the nested dispatch in place would give 1, 2, 4, 3; queuing it lets this closure
    // finish with 3 first.
    MainThread::dispatch([&] {
        order.push_back(2);
        MainThread::dispatch([&] { order.push_back(4); }); // not inside this pass
        order.push_back(3);
    });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainThread, WorkFromOtherThreadsRunsOnTheMainThread)
{
    TestSupport::application();
    const std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    bool sawMain = false;
    std::thread worker([&] {
        EXPECT_FALSE(MainThread::isMainThread());
        MainThread::dispatch([&] {
            ranOn = std::this_thread::get_id();
            sawMain = MainThread::isMainThread();
            done = true;
        });
    });
    // Joining before the loop turns works only because dispatch queues the closure without waiting
    // for it to run.
    worker.join();
    // The flag is atomic and set last, so once it reads true the plain variables written before it
    // can be read.
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return done.load(); }));
    EXPECT_EQ(ranOn, mainId);
    EXPECT_TRUE(sawMain);
}

TEST(MainThread, RunSyncWaitsForTheMainThreadsAnswer)
{
    TestSupport::application();
    const std::thread::id mainId = std::this_thread::get_id();
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    int answer = 0;
    std::thread worker([&] {
        MainThread::runSync([&] {
            ranOn = std::this_thread::get_id();
            answer = 42;
        });
        EXPECT_EQ(answer, 42); // already set when runSync returns
        finished = true;
    });
    // The loop has to turn before the join: the worker sits in runSync until the main thread runs
    // its closure, so joining first would deadlock.
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, mainId);
    // On the main thread it runs at once.
    bool direct = false;
    MainThread::runSync([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(MainThread, DispatchAfterWaitsForTheDelay)
{
    TestSupport::application();
    const auto start = steady_clock::now();
    std::atomic<bool> fired{false};
    steady_clock::time_point firedAt;
    std::thread worker([&] {
        MainThread::dispatchAfter(100ms, [&] {
            firedAt = steady_clock::now();
            fired = true;
        });
    });
    // The worker has ended before the delay is over, so the timer cannot depend on the thread that
    // asked for it.
    worker.join();
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return fired.load(); }));
    EXPECT_GE(firedAt - start, 90ms);
}

TEST(Debouncer, ABurstRunsTheActionOnceAfterTheLastArm)
{
    TestSupport::application();
    Debouncer debouncer;
    std::vector<int> runs;
    steady_clock::time_point lastArm, firedAt;
    // Re-armed every 30 ms with a delay far longer, so that even a stalled loop does not fire mid-burst.
    for (int i = 0; i < 5; ++i) {
        lastArm = steady_clock::now();
        // The index is captured by value, so the recorded number tells which arm's action ran.
        debouncer.arm(250ms, [&, i] {
            runs.push_back(i);
            firedAt = steady_clock::now();
        });
        EXPECT_TRUE(debouncer.isPending());
        TestSupport::runLoopFor(30ms);
        EXPECT_TRUE(runs.empty()) << "fired during the burst";
    }
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !runs.empty(); }));
    // Gives superseded arms time to show: the last arm comes about 120 ms after the first, so any
    // call left over from the burst would land within these 150 ms.
    TestSupport::runLoopFor(150ms);
    EXPECT_EQ(runs, std::vector<int>{4}); // once, with the last arm's action
    EXPECT_GE(firedAt - lastArm, 249ms); // the timer counts whole milliseconds
    EXPECT_FALSE(debouncer.isPending());
}

TEST(Debouncer, CancelAndDestructionStopAPendingCall)
{
    TestSupport::application();
    int runs = 0;
    Debouncer cancelled;
    cancelled.arm(20ms, [&] { ++runs; });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    {
        Debouncer destroyed;
        destroyed.arm(20ms, [&] { ++runs; });
    }
    // Runs well past both 20 ms delays, so a call that survived cancel or the destructor would
    // raise the count.
    TestSupport::runLoopFor(100ms);
    EXPECT_EQ(runs, 0);
}

TEST(Debouncer, TheActionMayArmItAgain)
{
    TestSupport::application();
    Debouncer debouncer;
    int runs = 0;
    // Held in a named std::function so that the lambda can pass itself to arm again while it is
    // running. Runs 1 and 2 re-arm, run 3 does not.
    std::function<void()> action = [&] {
        if (++runs < 3)
            debouncer.arm(0ms, action);
    };
    debouncer.arm(0ms, action);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return runs == 3; }));
    TestSupport::runLoopFor(50ms);
    EXPECT_EQ(runs, 3);
}

} // namespace
