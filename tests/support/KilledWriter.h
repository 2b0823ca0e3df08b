#pragma once
// A child process that writes in a loop until it is killed: the tests of what a kill in the middle of writes leaves
// on disk.

#include <functional>

#include <sys/types.h>

namespace TestSupport {

// Forks a child that runs `writes` and ends with `_exit`, never returning to the test. `writes` is handed `started`,
// to call once when what the test waits for is written (false: the test is gone, end). Returns the child's pid once
// it has called it, or -1 when it ended before.
pid_t startKilledWriter(const std::function<void(const std::function<bool()>& started)>& writes);

// Kills the child with SIGKILL and reaps it: whether the kill ended it (it had not ended by itself).
bool killWriter(pid_t child);

} // namespace TestSupport
