// The main thread's long works share the turns of its loop: never two slices in one turn, each work's turn comes
// while others go on, the engine events' pump keeps its order beside an intake's slices, and the launch's leftover
// works take their steps in turns no other work took.
#include "App/Events/SliceTurns.h"
#include "App/Events/EngineEventPump.h"
#include "App/Events/Turns.h"
#include "EveryTurn.h"
#include "Platform/LoopTurns.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>

#include <functional>
#include <map>
#include <vector>

namespace {

using EventsHandling::EngineEntry;
using EventsHandling::EngineEvent;

struct Slice {
    uint64_t turn;
    int work;
};

// A long work as the intake's are: a slice a pass, put off to a later pass when the turn is taken.
class SlicedWork {
public:
    SlicedWork(int id, int slices, std::vector<Slice>& ran, std::function<void()> inSlice = {})
        : _id(id), _left(slices), _ran(ran), _inSlice(std::move(inSlice))
    {
        later();
    }
    bool done() const { return _left == 0; }

private:
    void later()
    {
        QTimer::singleShot(0, &_context, [this] { slice(); });
    }
    void slice()
    {
        if (SliceTurns::claim(this)) {
            _ran.push_back({Platform::LoopTurns::current(), _id});
            if (_inSlice)
                _inSlice();
            if (--_left == 0)
                return;
        }
        later();
    }

    int _id;
    int _left;
    std::vector<Slice>& _ran;
    std::function<void()> _inSlice;
    QObject _context;
};

TEST(SliceTurnsTest, LongWorksTakeOneSliceATurnEachInItsTurn)
{
    TestSupport::application();
    for (const int works : {2, 3, 5}) {
        SCOPED_TRACE(works);
        constexpr int slices = 20;
        std::vector<Slice> ran;
        std::vector<std::unique_ptr<SlicedWork>> running;
        for (int id = 0; id < works; ++id)
            running.push_back(std::make_unique<SlicedWork>(id, slices, ran));
        ASSERT_TRUE(TestSupport::runLoopUntil(
            [&] { return std::ranges::all_of(running, [](const auto& work) { return work->done(); }); }));
        ASSERT_EQ(ran.size(), size_t(works * slices));
        std::map<int, size_t> last; // work -> index of its last slice
        for (size_t i = 0; i < ran.size(); ++i) {
            SCOPED_TRACE(i);
            if (i > 0) {
                EXPECT_LT(ran[i - 1].turn, ran[i].turn);
            }
            // While every work has slices left, the others each run once between two of a work's slices.
            if (const auto found = last.find(ran[i].work); found != last.end() && i < ran.size() - works) {
                EXPECT_EQ(i - found->second, size_t(works));
            }
            last[ran[i].work] = i;
        }
    }
}

TEST(SliceTurnsTest, ThePumpKeepsItsOrderAndNeverShareATurnWithAnotherWork)
{
    TestSupport::application();
    EngineEventPump pump;
    std::vector<int32_t> handled;
    std::vector<Slice> ran;
    pump.setHandler("UpdateJobProgressNotification", [&](const EngineEvent& e) {
        handled.push_back(std::get<int32_t>(*e.Find("order")));
        if (ran.empty() || ran.back().turn != Platform::LoopTurns::current() || ran.back().work != -1)
            ran.push_back({Platform::LoopTurns::current(), -1});
    });
    const EventsHandling::EngineEventSink sink = pump.sink();
    int32_t sent = 0;
    // Each slice of the work hands the pump events, as a slice of adds starts jobs.
    SlicedWork work(0, 50, ran, [&] {
        for (int i = 0; i < 3; ++i)
            sink(EngineEvent{"UpdateJobProgressNotification", {EngineEntry{"order", sent++}}});
    });
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return work.done() && handled.size() == size_t(sent); }));
    for (int32_t i = 0; i < sent; ++i)
        ASSERT_EQ(handled[size_t(i)], i);
    for (size_t i = 1; i < ran.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(ran[i - 1].turn, ran[i].turn);
    }
}

TEST(SliceTurnsTest, TheStepsOfDeferredWorksTakeTurnsNoOtherLongWorkTook)
{
    TestSupport::application();
    Turns leftovers;
    std::vector<Slice> ran;
    for (int id = 0; id < 2; ++id)
        leftovers.add([&ran, id, left = 10]() mutable {
            ran.push_back({Platform::LoopTurns::current(), id});
            return --left > 0;
        });
    AppTests::EveryTurn other;
    ASSERT_TRUE(TestSupport::runLoopUntil([&] { return ran.size() == 20; }));
    other.stop();
    EXPECT_FALSE(other.ran.empty());
    for (size_t i = 0; i < ran.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(other.ran.contains(ran[i].turn));
        if (i > 0) {
            EXPECT_LT(ran[i - 1].turn, ran[i].turn);
        }
    }
}

} // namespace
