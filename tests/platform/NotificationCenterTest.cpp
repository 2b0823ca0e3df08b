/*
 * Checks who hears a notification, in what order and on which thread, by registering lambdas that
 * append to a local vector and comparing the vector with the expected calls. The addresses of
 * stack ints stand for observers and senders; their values are not read. A post by name or by
 * reference is delivered before the call returns, so its effects can be checked on the next line.
 * A post onto the main thread waits for the event loop, so the tests that use one set up the
 * application first and then run the loop until the calls have come in.
 */
#include "Platform/NotificationCenter.h"
#include "Platform/MainThread.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    int senderA = 0, senderB = 0;
    int o1 = 0, o2 = 0, o3 = 0, o4 = 0;
    center.addObserver(&o1, [&](const Notification& n) { calls.push_back("o1 " + n.name); }, "JobAdded");
    center.addObserver(&o2, [&](const Notification& n) { calls.push_back("o2 " + n.name); }, "JobAdded", &senderA);
    center.addObserver(&o3, [&](const Notification& n) { calls.push_back("o3 " + n.name); }, "");
    center.addObserver(&o4, [&](const Notification& n) {
        // Reads uid without asking whether it is there. Both JobAdded posts carry one, and the
        // Other post, which has no userInfo, does not reach this name.
        calls.push_back("o4 uid=" + std::to_string(n.userInfo.at("uid").toInt64()));
    }, "JobAdded");

    center.postNotificationName("JobAdded", &senderA, Dictionary{{"uid", 7}});
    center.postNotificationName("JobAdded", &senderB, Dictionary{{"uid", 8}});
    center.postNotificationName("Other");
    const std::vector<std::string> expected{
        "o1 JobAdded", "o2 JobAdded", "o3 JobAdded", "o4 uid=7", // sender A
        "o1 JobAdded", "o3 JobAdded", "o4 uid=8",                // sender B: o2 listens to A only
        "o3 Other",
    };
    EXPECT_EQ(calls, expected);
}

// A handler that keeps what it is sent runs after the others; the last one takes a notification the center made
// (posted by name or on the main thread) instead of a copy, and one posted by reference stays the poster's.
TEST(NotificationCenter, TakingObserversRunLastAndTakeWhatTheCenterMade)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    int reader = 0, firstTaker = 0, lastTaker = 0, laterReader = 0;
    const auto links = [](const Notification& n) {
        // A list that is missing or was moved out counts as 0, so a handler given an emptied
        // notification shows in the calls as "reader 0".
        const Array* urls = Platform::lookup(n.userInfo, "urls").asArray();
        return std::to_string(urls ? urls->size() : 0);
    };
    center.addObserver(
        &reader, [&](const Notification& n) { calls.push_back("reader " + links(n)); }, "List");
    center.addTakingObserver(
        &firstTaker, [&](Notification&& n) { calls.push_back("first taker " + links(n)); }, "List");
    center.addTakingObserver(
        &lastTaker,
        [&](Notification&& n) {
            // Empties the notification it was handed. Had the center passed on the poster's own
            // object, `posted` would count 0 links at the end of the test instead of 2.
            const Notification kept = std::move(n);
            calls.push_back("last taker " + links(kept));
        },
        "List");
    center.addObserver(
        &laterReader, [&](const Notification& n) { calls.push_back("later reader " + links(n)); }, "List");
    const Dictionary list{{"urls", Array{"http://h/1", "http://h/2"}}};

    center.postNotificationName("List", nullptr, list);
    const Notification posted{"List", nullptr, list};
    center.postNotification(posted);
    // Leaves four calls from each of the first two posts and three from the main-thread one: 4 + 4
    // + 3 = 11, the count the loop below waits for.
    center.removeObserver(&lastTaker);
    // Has no observer and adds no call; one delivered by mistake would upset the expected list.
    center.postNotificationName("Other", nullptr, list);
    TestSupport::application();
    center.postNotificationOnMainThread(posted);
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return calls.size() == 11; }));

    const std::vector<std::string> expected{
        "reader 2", "later reader 2", "first taker 2", "last taker 2", // by name
        "reader 2", "later reader 2", "first taker 2", "last taker 2", // by reference: copies
        "reader 2", "later reader 2", "first taker 2", // on the main thread, the last taker gone
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(links(posted), "2") << "a notification posted by reference was taken from its poster";
}

TEST(NotificationCenter, RemovalDuringPostingTakesEffectAtOnce)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    int first = 0, second = 0, third = 0, late = 0;
    center.addObserver(&first, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(&second); // later in this very delivery
        center.removeObserver(&first);  // itself
        // Uses the captures after the handler has removed itself, so the center must keep a
        // running handler alive until it returns. The observer added here misses the post under
        // way and hears the next.
        center.addObserver(&late, [&](const Notification&) { calls.push_back("late"); }, "Tick");
    }, "Tick");
    center.addObserver(&second, [&](const Notification&) { calls.push_back("second"); }, "Tick");
    center.addObserver(&third, [&](const Notification&) { calls.push_back("third"); }, "Tick");

    center.postNotificationName("Tick");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    center.postNotificationName("Tick");
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "late"}));
}

TEST(NotificationCenter, RemovingOneNameKeepsTheObserversOtherRegistrations)
{
    NotificationCenter center;
    int observer = 0, sender = 0;
    std::vector<std::string> calls;
    auto record = [&](const Notification& n) { calls.push_back(n.name); };
    center.addObserver(&observer, record, "A");
    center.addObserver(&observer, record, "B");
    center.addObserver(&observer, record, "B", &sender);
    // Without a sender this drops both B registrations, the general one and the one bound to
    // `sender`. The posts below come from `sender`, which would match either, so a leftover would
    // show as an extra "B".
    center.removeObserver(&observer, "B");
    for (const char* name : {"A", "B"})
        center.postNotificationName(name, &sender);
    EXPECT_EQ(calls, std::vector<std::string>{"A"});
    center.removeObserver(&observer);
    center.postNotificationName("A");
    EXPECT_EQ(calls, std::vector<std::string>{"A"});
}

TEST(NotificationCenter, PostingOntoTheMainThreadFromAnotherThread)
{
    TestSupport::application();
    NotificationCenter center;
    const std::thread::id mainId = std::this_thread::get_id();
    std::atomic<int> received{0};
    std::thread::id deliveredOn;
    int64_t uid = 0;
    int observer = 0;
    center.addObserver(&observer, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        uid = n.userInfo.at("uid").toInt64();
        // Counted last, so a count above 0 means that deliveredOn and uid are already set.
        ++received;
    }, "JobCompleted");

    std::thread engine([&] {
        // The notification is a temporary of a thread that ends before delivery, so the center has
        // to hold its own until the main loop runs.
        center.postNotificationOnMainThread(Notification{"JobCompleted", nullptr, Dictionary{{"uid", 42}}});
    });
    engine.join();
    EXPECT_EQ(received, 0); // nothing runs until the main loop does
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return received > 0; }));
    EXPECT_EQ(deliveredOn, mainId);
    EXPECT_EQ(uid, 42);
    // Gives a second, mistaken delivery time to show up.
    TestSupport::runLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(received, 1);
}

} // namespace
