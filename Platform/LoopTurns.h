#pragma once
// Numbers the turns of the main thread's loop: a turn runs from the end of one wait to the start of the next, and
// everything the loop delivers in it (posted events, timers, the window system's events) counts as one pass. Main
// thread only.

#include <chrono>
#include <cstdint>
#include <functional>

namespace Platform::LoopTurns {

// The number of the turn under way; it grows by one at each wait's end.
uint64_t current();
// When the turn under way began: its wait's end.
std::chrono::steady_clock::time_point began();

// Told of each turn's bounds: `began` once its wait has ended, `ending` before the next wait begins. One watch at a
// time (the long-pass log's); an empty one ends it.
struct TurnWatch {
    std::function<void()> began;
    std::function<void()> ending;
};
void watch(TurnWatch turns);

} // namespace Platform::LoopTurns
