#pragma once
// Numbers the turns of the main thread's loop: a turn runs from the end of one wait to the start of the next, and
// everything the loop delivers in it (posted events, timers, the window system's events) counts as one pass. Main
// thread only.

#include <cstdint>

namespace Platform::LoopTurns {

// The number of the turn under way; it grows by one at each wait's end.
uint64_t current();

} // namespace Platform::LoopTurns
