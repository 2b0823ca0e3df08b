#pragma once
// What a new link's tests need ready before the intake takes it: the store's indexes by address, file name and id
// (a test would build the rest of one in its pass, which takes long at a hundred thousand tasks) and the tags' rules
// compiled as they stand (the new task's tags would compile every changed rule in its pass, tens of milliseconds
// each at their bounds). Launch and a rule's edit start both in passes of their own; a link that comes first waits
// for them, a slice a pass. Main thread only.

#include <chrono>

struct IntakeParts;

namespace IntakeReadiness {

bool isReady(const IntakeParts& parts);
// Builds and compiles what is left until the deadline, at least a step; true once all is ready. A slice that
// compiles a rule leaves the links to the next pass: one rule at its bounds may take a slice's time by itself.
bool getReady(const IntakeParts& parts, std::chrono::steady_clock::time_point deadline);

} // namespace IntakeReadiness
