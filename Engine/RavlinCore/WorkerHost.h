#pragma once

#include <chrono>
#include <cstdint>

#include "RavlinCore/EngineCommand.h"

namespace Threads {

// What a worker asks of the manager that runs it: Manager::ThreadManager is the engine's host, a test may
// hand a worker one of its own. Called on the worker's thread; a host never calls back into the worker.
class WorkerHost {
 public:
  virtual ~WorkerHost() = default;

  // Queues a command for the manager, waiting while its queue is full; 0, or -1 when it could not be queued.
  virtual int PostCommand(const Manager::EngineCommand& command) = 0;
  // The worker's connection is set up: its job may gain a further one now rather than at the next tick.
  // Never waits.
  virtual void OnGrowthAllowed(int32_t jobId) = 0;
  // The cadence of the balancing passes: each hands out this long's byte budget.
  virtual std::chrono::milliseconds Tick() const = 0;
};

}  // namespace Threads
