#pragma once

#include <cstdint>

namespace Manager {

// Command numbers of the thread manager's queue.
enum EngineCommandCode : int32_t {
  COMMAND_START_JOB = 0,         // a = job id, b = resumed flag (always 0), c = 0
  COMMAND_SHUTDOWN_STEP = 1,     // a, b, c = 0
  COMMAND_WORKER_FINISHED = 51,  // a = worker status, b = job id, c = worker number
  COMMAND_GROWTH_ALLOWED = 52,   // a = job id, b, c = 0: only turns the loop, which runs the growth pass
  COMMAND_WORK_ARRIVED = 53,     // a, b, c = 0: only turns an idle loop, which keeps its passes again
};

// The payload of one command block: four 32-bit ints in this order.
struct EngineCommand {
  int32_t command = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
};
static_assert(sizeof(EngineCommand) == 16, "a command block carries exactly 16 bytes");

}  // namespace Manager
