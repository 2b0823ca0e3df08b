#pragma once

#include <atomic>
#include <cstdint>

namespace Threads {

// The base of every worker: one transfer connection of a job, run on a thread of its own.
// The fields below are the ones the job's other threads touch (stop request, speed budget, progress
// counters), so they are atomic; the worker's own thread owns everything else.
class GenericThread {
 public:
  GenericThread() = default;
  GenericThread(const GenericThread&) = delete;
  GenericThread& operator=(const GenericThread&) = delete;
  virtual ~GenericThread() = default;

  // Asks the worker to end; it sees the request at its next check. The state is not used here.
  virtual void Stop(int32_t /*state*/) { stopRequested = true; }

  // The worker must keep within `budget` bytes until the next balancing pass.
  std::atomic<bool> speedLimited{false};
  // Set by Stop from any thread; never cleared, a stopped worker ends.
  std::atomic<bool> stopRequested{false};
  // Given by the job when it registers the worker, before the worker's thread runs; -1 until then.
  int32_t threadNumber = -1;
  // Bytes the worker may still receive in the current speed quantum; the worker subtracts what it
  // receives, the balancing pass replaces it.
  std::atomic<int32_t> budget{0};
  // Received since the last progress report; the progress pass takes it by exchange, so no byte is lost
  // between two reports.
  std::atomic<int64_t> bytesSinceReport{0};
  std::atomic<int64_t> bytesLastPeriod{0};
};

}  // namespace Threads
