#pragma once
// A worker's host that stands in for the thread manager: it records what the worker asks of it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "RavlinCore/EngineCommand.h"
#include "RavlinCore/WorkerHost.h"

namespace TestSupport {

class FakeWorkerHost : public Threads::WorkerHost {
 public:
  // tick: the cadence the worker paces its budgets by. postResult: PostCommand's answer (-1: a full queue
  // that refuses the command).
  explicit FakeWorkerHost(std::chrono::milliseconds tick = std::chrono::seconds(1), int postResult = 0)
      : tick(tick), postResult(postResult) {}

  int PostCommand(const Manager::EngineCommand& command) override {
    Record("command " + std::to_string(command.command) + " " + std::to_string(command.a) + " " +
           std::to_string(command.b) + " " + std::to_string(command.c));
    return postResult;
  }
  void OnGrowthAllowed(int32_t jobId) override { Record("growth " + std::to_string(jobId)); }
  std::chrono::milliseconds Tick() const override {
    Record("tick");
    return tick;
  }

  // Every call so far, in order: "tick", "growth <job>", "command <code> <a> <b> <c>".
  std::vector<std::string> Calls() const {
    std::lock_guard lock(mutex);
    return calls;
  }

 private:
  void Record(std::string call) const {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }

  const std::chrono::milliseconds tick;
  const int postResult;
  mutable std::mutex mutex;
  mutable std::vector<std::string> calls;
};

}  // namespace TestSupport
