#pragma once
// The main loop's passes: how long each turn of GLib's loop (the loop Qt runs on this platform) spends delivering
// what was ready, from the end of its wait to the start of the next turn. A timer or a key press that falls due
// during a pass waits for the rest of it and, as the loop delivers posted events before timers, often for the next
// pass too; so the longest pass is what the program answers a person within, and a short timer's lateness (what
// StallWatch measures) can reach two passes. Main thread only.

#include <chrono>
#include <memory>

class LoopPasses {
 public:
  // Watches the passes of the main thread's loop from now on.
  LoopPasses();
  ~LoopPasses();
  LoopPasses(const LoopPasses&) = delete;
  LoopPasses& operator=(const LoopPasses&) = delete;

  // The longest pass since the watch began or was last reset, the one running now included.
  std::chrono::steady_clock::duration longest() const;
  void reset();

  struct Source;

 private:
  Source* _source;
};
