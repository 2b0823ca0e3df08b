// The engine holding a heavy user's queue: that many HTTP jobs added in priority order (as the program adds the
// tasks of a long list it starts), two of them running on workers that hold until stopped, the rest waiting; then
// every job stopped as Stop all does (the waiting ones first, in order, then the running ones), or in the opposite
// order (`from_the_last`: a selection stopped or deleted in a list sorted the other way), each stop followed by the
// question the program asks as its event comes. Each add and stop is a call the program makes on its main thread,
// so their cost is what a start or stop slice pays per task.
// Measures the whole add (`add_ms`), the mean of the last thousand adds (`last_adds_us`: one more job on a full
// queue), the share of a core the whole process takes over two seconds in between, once the adds have settled,
// while the two run and the rest wait (`idle_cpu_pct`: the engine's passes, as a queue left overnight costs), the
// whole stop (`stop_ms`), and the longest single add or stop (`longest_call_ms`: the engine's lock held by its own
// pass is waited for there). Fails unless the last job waits once added, the two still run after the wait, and every
// job is stopped (or, running, stopping) at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "FakeWorker.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double processCpuMs() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return double(used.tv_sec) * 1000 + double(used.tv_nsec) / 1e6;
}

// The order of the stops.
constexpr int64_t inStopAllsOrder = 0;
constexpr int64_t fromTheLast = 1;

void QueueAndStopAll(benchmark::State& state) {
  const auto count = int32_t(state.range(0));
  constexpr int32_t lastAdds = 1000;
  for (auto _ : state) {
    auto manager = std::make_unique<Manager::ThreadManager>(std::make_shared<TestSupport::FakeWorkerFactory>());
    manager->Open();
    manager->SetMaxActiveJobs(2, 0);
    const Clock::time_point added = Clock::now();
    Clock::time_point lastAddsFrom = added;
    double longestCallMs = 0;
    // One call, timed: how long the program's main thread may wait in it, for the engine's lock included.
    const auto timed = [&](const auto& call) {
      const Clock::time_point from = Clock::now();
      call();
      longestCallMs = std::max(longestCallMs, msSince(from));
    };
    for (int32_t id = 1; id <= count; ++id) {
      if (id == count - lastAdds + 1) lastAddsFrom = Clock::now();
      timed([&] { manager->AddJob(id, TestSupport::HttpJob(id, false, 1)); });
    }
    const Clock::time_point addsEnd = Clock::now();
    const bool lastWaits = manager->GetJobState(uint32_t(count)) == Manager::JOB_QUEUED;
    // The engine's pass after the adds (it turns once a second) is done first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Clock::time_point idleFrom = Clock::now();
    const double cpuFrom = processCpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double idleCpuPct = (processCpuMs() - cpuFrom) * 100 / msSince(idleFrom);
    int64_t ignored = 0;
    const bool twoRun = manager->ActiveJobCount(ignored) == 2;
    std::vector<uint32_t> order;
    for (uint32_t id = 1; id <= uint32_t(count); ++id)
      if (manager->GetJobState(id) == Manager::JOB_QUEUED) order.push_back(id);
    for (uint32_t id = 1; id <= uint32_t(count); ++id)
      if (manager->GetJobState(id) != Manager::JOB_QUEUED) order.push_back(id);
    const Clock::time_point stopping = Clock::now();
    // The program answers each stop's event by asking whether the job still waits. A selection stopped or deleted
    // in a list sorted the other way goes from the last.
    if (state.range(1) == fromTheLast) std::reverse(order.begin(), order.end());
    for (const uint32_t id : order)
      timed([&] {
        manager->StopJob(id);
        manager->IsJobWaiting(int32_t(id));
      });
    const Clock::time_point stopped = Clock::now();
    bool allStopped = true;
    for (const uint32_t id : order)
      allStopped = allStopped && (manager->GetJobState(id) == Manager::JOB_STOPPED ||
                                  manager->GetJobState(id) == Manager::JOB_STOPPING);
    state.counters["add_ms"] = msSince(added, addsEnd);
    state.counters["last_adds_us"] = msSince(lastAddsFrom, addsEnd) * 1000 / lastAdds;
    state.counters["idle_cpu_pct"] = idleCpuPct;
    state.counters["stop_ms"] = msSince(stopping, stopped);
    state.counters["longest_call_ms"] = longestCallMs;
    manager->Shutdown();
    if (!lastWaits || !twoRun || !allStopped) {
      state.SkipWithError(!lastWaits ? "the last job added does not wait"
                          : !twoRun  ? "the two running jobs did not run through the wait"
                                     : "a waiting job was not stopped");
      break;
    }
  }
}
BENCHMARK(QueueAndStopAll)
    ->ArgsProduct({{10000, 100000}, {inStopAllsOrder, fromTheLast}})
    ->ArgNames({"jobs", "from_the_last"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
