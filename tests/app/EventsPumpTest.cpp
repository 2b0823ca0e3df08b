// The bridge from engine threads to the main thread: posting order, a later pass for every event (also for the
// events of engine calls made on the main thread), a sink that never waits for the main thread, and a sink
// that outlives the pump. Built under ThreadSanitizer too.
#include "App/Events/EngineEventPump.h"
#include "Model/Records/StoreWriteGroup.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using EventsHandling::EngineEntry;
using EventsHandling::EngineEvent;

using TestSupport::application;

EngineEvent event(std::string name, uint32_t uuid, int32_t sequence = 0)
{
    return EngineEvent{std::move(name), {EngineEntry{"uuid", uuid}, EngineEntry{"order", sequence}}};
}

uint32_t uuidOf(const EngineEvent& e)
{
    return std::get<uint32_t>(*e.Find("uuid"));
}

int32_t sequenceOf(const EngineEvent& e)
{
    return std::get<int32_t>(*e.Find("order"));
}

// Runs the main loop until `done` answers true or the time is up.
bool runUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class EventsPumpTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(EventsPumpTest, EventsFromManyThreadsRunOnTheMainThreadInEachThreadsOrder)
{
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    EngineEventPump pump;
    std::map<uint32_t, std::vector<int32_t>> seen;
    bool onOtherThread = false;
    int handled = 0;
    for (const char* name : {"UpdateJobProgressNotification", "ProtocolLogMsgNotification"}) {
        pump.setHandler(name, [&](const EngineEvent& e) {
            onOtherThread = onOtherThread || QThread::currentThread() != application().thread();
            seen[uuidOf(e)].push_back(sequenceOf(e));
            ++handled;
        });
    }
    const EventsHandling::EngineEventSink sink = pump.sink();

    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&sink, t] {
            for (int i = 0; i < perThread; ++i)
                sink(event(i % 2 ? "UpdateJobProgressNotification" : "ProtocolLogMsgNotification", t, i));
        });
    }
    // The posters finish while the main thread runs no loop at all: the sink never waits for it.
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(handled, 0);

    ASSERT_TRUE(runUntil([&] { return handled == threads * perThread; })) << handled;
    EXPECT_FALSE(onOtherThread);
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE(t);
        std::vector<int32_t> expected(perThread);
        for (int i = 0; i < perThread; ++i)
            expected[i] = i;
        EXPECT_EQ(seen[t], expected);
    }
}

TEST_F(EventsPumpTest, EventsPostedOnTheMainThreadWaitForALaterPassAndKeepTheirPlace)
{
    EngineEventPump pump;
    const EventsHandling::EngineEventSink sink = pump.sink();
    std::vector<std::string> log;
    // Like a handler whose engine call posts an event at once: the new event runs after this handler, and
    // after the events that were queued before it.
    pump.setHandler("ThreadResumableErrorNotification", [&](const EngineEvent& e) {
        log.push_back("resumable " + std::to_string(uuidOf(e)));
        // Work handed to the loop before the engine call runs before the call's event.
        QMetaObject::invokeMethod(
            &application(), [&] { log.push_back("later work"); }, Qt::QueuedConnection);
        sink(event("JobStoppedNotification", uuidOf(e)));
        log.push_back("after stop " + std::to_string(uuidOf(e)));
    });
    pump.setHandler("JobStoppedNotification",
                    [&](const EngineEvent& e) { log.push_back("stopped " + std::to_string(uuidOf(e))); });
    pump.setHandler("JobAddedNotification",
                    [&](const EngineEvent& e) { log.push_back("added " + std::to_string(uuidOf(e))); });

    sink(event("ThreadResumableErrorNotification", 1));
    sink(event("JobAddedNotification", 2));
    sink(event("NoSuchNotification", 3)); // no handler: dropped
    EXPECT_TRUE(log.empty()) << "handled inside the posting call";

    ASSERT_TRUE(runUntil([&] { return log.size() == 5; }));
    EXPECT_EQ(log, (std::vector<std::string>{"resumable 1", "after stop 1", "added 2", "later work", "stopped 1"}));
}

// A long batch (thousands of added jobs at launch) is handled in slices: work posted meanwhile (a paint, a
// click) runs between two slices, and the batch still runs whole and in order.
TEST_F(EventsPumpTest, ALongBatchLetsOtherWorkInBetweenAndKeepsItsOrder)
{
    constexpr int batch = 400;
    EngineEventPump pump;
    const EventsHandling::EngineEventSink sink = pump.sink();
    std::vector<int32_t> handled;
    int handledWhenOtherWorkRan = -1;
    pump.setHandler("JobAddedNotification", [&](const EngineEvent& e) {
        if (handled.empty())
            QMetaObject::invokeMethod(
                &application(), [&] { handledWhenOtherWorkRan = int(handled.size()); }, Qt::QueuedConnection);
        handled.push_back(sequenceOf(e));
        // Each event costs a millisecond or more, so the batch is far longer than a slice.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (int i = 0; i < batch; ++i)
        sink(event("JobAddedNotification", 1, i));

    ASSERT_TRUE(runUntil([&] { return handled.size() == batch; }, 60000));
    EXPECT_GT(handledWhenOtherWorkRan, 0);
    EXPECT_LT(handledWhenOtherWorkRan, batch);
    for (int i = 0; i < batch; ++i)
        ASSERT_EQ(handled[size_t(i)], i);
}

// A pass stays near its slice however its time goes: after an event longer than the slice, and when the end of its
// store write group (the save put off to it) took long before, the pass ends after one event, so that work posted
// meanwhile (a paint, a click) waits for that event alone, not for dozens.
TEST_F(EventsPumpTest, APassEndsOnceItsEventsOrItsWriteGroupsEndFillTheSlice)
{
    using std::chrono::milliseconds;
    struct Case {
        const char* what;
        milliseconds event;
        milliseconds groupEnd;
    };
    // Each longer than the pump's slice.
    const Case cases[] = {
        {"an event longer than the slice", milliseconds(25), milliseconds(0)},
        {"a write group's end longer than the slice", milliseconds(0), milliseconds(25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineEventPump pump;
        const EventsHandling::EngineEventSink sink = pump.sink();
        const int saver = 0;
        int handled = 0;
        int handledWhenOtherWorkRan = -1;
        pump.setHandler("JobAddedNotification", [&](const EngineEvent& e) {
            if (sequenceOf(e) == 1)
                QMetaObject::invokeMethod(
                    &application(), [&] { handledWhenOtherWorkRan = handled; }, Qt::QueuedConnection);
            ++handled;
            std::this_thread::sleep_for(c.event);
            StoreWriteGroup::putOff(&saver, [&] { std::this_thread::sleep_for(c.groupEnd); });
        });
        // A pass of one event first: its group's end is what the pump learns from.
        sink(event("JobAddedNotification", 1, 0));
        ASSERT_TRUE(runUntil([&] { return handled == 1; }));
        constexpr int batch = 10;
        for (int i = 1; i <= batch; ++i)
            sink(event("JobAddedNotification", 1, i));
        // The other work too: it writes to this case's locals.
        ASSERT_TRUE(runUntil([&] { return handled == batch + 1 && handledWhenOtherWorkRan >= 0; }, 60000));
        EXPECT_EQ(handledWhenOtherWorkRan, 2);
    }
}

TEST_F(EventsPumpTest, AHandlerThatRunsANestedLoopKeepsLaterEventsWaiting)
{
    EngineEventPump pump;
    const EventsHandling::EngineEventSink sink = pump.sink();
    std::vector<uint32_t> order;
    pump.setHandler("ProtocolSizeKnewNotification", [&](const EngineEvent& e) {
        order.push_back(uuidOf(e));
        if (uuidOf(e) != 1)
            return;
        // A modal alert runs the loop inside the handler; events that arrive meanwhile must not overtake.
        std::thread([&sink] { sink(event("ProtocolSizeKnewNotification", 3)); }).join();
        QEventLoop modal;
        QDeadlineTimer deadline(200);
        while (!deadline.hasExpired())
            modal.processEvents(QEventLoop::AllEvents, 20);
        order.push_back(100);
    });
    sink(event("ProtocolSizeKnewNotification", 1));
    sink(event("ProtocolSizeKnewNotification", 2));

    ASSERT_TRUE(runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 100, 2, 3}));
}

TEST_F(EventsPumpTest, TheSinkOutlivesThePumpAndThenDropsEverything)
{
    std::atomic<bool> stop{false};
    std::atomic<int> handled{0};
    EventsHandling::EngineEventSink sink;
    std::thread poster;
    {
        EngineEventPump pump;
        pump.setHandler("UpdateJobProgressNotification", [&](const EngineEvent&) { ++handled; });
        sink = pump.sink();
        poster = std::thread([&] {
            for (uint32_t i = 0; !stop; ++i)
                sink(event("UpdateJobProgressNotification", i));
        });
        ASSERT_TRUE(runUntil([&] { return handled > 100; }));
        // The pump goes while events keep coming and some are queued.
    }
    const int handledAtEnd = handled;
    runUntil([] { return false; }, 300); // the queued drains find nothing to hand on
    stop = true;
    poster.join();
    sink(event("UpdateJobProgressNotification", 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, handledAtEnd);
}

} // namespace
