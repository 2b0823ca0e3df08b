/*
 * Forks a writer child and later kills it. A pipe links the two: the child's single byte tells the
 * parent that the awaited write has happened.
 */
#include "support/KilledWriter.h"

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

pid_t startKilledWriter(const std::function<void(const std::function<bool()>& started)>& writes)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::close(ready[0]);
        writes([&ready] { return ::write(ready[1], "x", 1) == 1; });
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    // With the parent's write end closed, a child that ends without reporting gives end of file
    // here: 0 bytes, not 1.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (started)
        return child;
    ::waitpid(child, nullptr, 0);
    return -1;
}

bool killWriter(pid_t child)
{
    if (::kill(child, SIGKILL) != 0)
        return false;
    int status = 0;
    // A child that had already ended by itself can still be signalled until it is reaped, so the
    // wait status decides.
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace TestSupport
