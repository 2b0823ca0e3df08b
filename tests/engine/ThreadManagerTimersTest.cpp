// The thread manager's timers on a reactor of their own.
#include <gtest/gtest.h>

#include <ace/Reactor.h>
#include <ace/TP_Reactor.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/ThreadManagerTimers.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::Eventually;

class ThreadManagerTimersTest : public testing::Test {
 protected:
  void SetUp() override {
    loop = std::thread([this] {
      reactor.owner(ACE_Thread::self());
      reactor.run_reactor_event_loop();
    });
  }
  void TearDown() override {
    reactor.end_reactor_event_loop();
    loop.join();
  }

  ACE_Reactor reactor{new ACE_TP_Reactor(), true};
  std::thread loop;
};

// Timers that tell the id the reactor gave them.
template <class Timer>
class IdTelling : public Timer {
 public:
  using Timer::Timer;
  long Id() {
    std::lock_guard guard(this->cancelLock);
    return this->timerId;
  }
};

// The reactor hands the id of a fired one-shot timer on to a later timer: cancelling the spent timer
// afterwards must leave that one alone.
TEST_F(ThreadManagerTimersTest, FiredOneShotTimerNoLongerCancelsItsOldId) {
  std::atomic<int> oneShots{0};
  auto oneShot = std::make_shared<IdTelling<Manager::TimerJobInvokationHandler>>(
      &reactor, 1, [&](uint32_t) { ++oneShots; }, 7);
  ASSERT_TRUE(oneShot->Schedule());
  const long spentId = oneShot->Id();
  ASSERT_TRUE(Eventually([&] { return oneShots == 1; }, 3s));

  // Periodic timers are made until one gets the spent id (the reactor walks its ids round).
  // Kept to the end: the reactor may be firing a timer just as it is cancelled.
  using Periodic = IdTelling<Manager::TimerFlushHandler>;
  std::vector<std::shared_ptr<Periodic>> made;
  std::atomic<int> ticks{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    made.push_back(std::make_shared<Periodic>(&reactor, "periodic", 5ms, [&] { ++ticks; }));
    ASSERT_TRUE(made.back()->Schedule());
    if (made.back()->Id() == spentId) break;
    made.back()->Cancel();
  }
  const auto periodic = made.back();
  ASSERT_EQ(periodic->Id(), spentId);

  oneShot->Cancel();
  const int before = ticks;
  EXPECT_TRUE(Eventually([&] { return ticks > before + 3; }, 2s)) << "the periodic timer was cancelled";
  periodic->Cancel();
  EXPECT_EQ(oneShots, 1);
}

}  // namespace
