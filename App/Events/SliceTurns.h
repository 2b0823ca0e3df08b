#pragma once
// The main thread's long works that go on in slices of some milliseconds (the engine events' pump, the intake's
// adds, the finished files' handover) share the turns of its loop: one slice a turn, so that their times never add
// up in one pass. A slice ends a share of the turn after the turn began, so that what ran in the turn before it
// (painting, a question answered, a short work) is counted too; but it always has a few milliseconds. A slice that
// finds the turn taken is put off: the works put off take the next turns one by one, the longest put off first,
// before a work that just had one. A work that ran the turn's slice may run another in it (only a caller that drives
// the loop's posted events by itself sees that). Main thread only.

#include <chrono>

class SliceTurns {
public:
    // Whether `work`'s slice may run now; false when it is to be put off to the next turn.
    static bool claim(const void* work);
    // When a slice that begins now is to end.
    static std::chrono::steady_clock::time_point sliceEnd();
};
