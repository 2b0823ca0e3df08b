#pragma once

#include <cstdint>

namespace Manager {

// A worker as its job sees it: a number, a stop request, a byte budget and a count of received bytes.
// Threads::GenericThread is the engine's. The job calls these from the manager's threads (under the
// manager lock) while the worker runs on its own thread; each is safe against that thread.
class JobWorker {
 public:
  virtual ~JobWorker() = default;

  // The number the job gave it; -1 until then.
  virtual int32_t ThreadNumber() const = 0;
  // Given by the job when it registers the worker, before the worker's thread runs.
  virtual void SetThreadNumber(int32_t number) = 0;
  // Asks the worker to end; it sees the request at its next check. The state is not used by the base.
  virtual void Stop(int32_t state) = 0;
  virtual bool StopRequested() const = 0;
  // Limits the worker to `bytes` until the next balancing pass (0: wait for the next one).
  virtual void GrantBudget(int32_t bytes) = 0;
  // Lets the worker receive without a limit.
  virtual void LiftBudget() = 0;
  // The bytes received since the last call, which start counting again from 0: none is lost or counted
  // twice between two reports.
  virtual int64_t TakeBytesSinceReport() = 0;
};

}  // namespace Manager
