#include "Platform/LateClose.h"

#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

// Past this many waiting, the caller closes its own: a disk that holds the thread back must not use up the
// process's descriptors.
constexpr size_t maxHeld = 64;

struct Closing {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex: the descriptors waiting, how many are not closed yet (those waiting and the one the thread is
    // closing), and the program's end.
    std::deque<int> waiting;
    size_t held = 0;
    bool stopping = false;
    std::thread thread;
    // The process that started the thread: a forked child has none to wait for.
    pid_t owner = 0;

    void run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return !waiting.empty() || stopping; });
            if (waiting.empty())
                return;
            const int fd = waiting.front();
            waiting.pop_front();
            lock.unlock();
            ::close(fd);
            lock.lock();
            --held;
            changed.notify_all();
        }
    }
};

// Never destroyed: a writer may still hand a descriptor over while the program's statics go.
Closing& closing()
{
    static Closing* const shared = new Closing;
    return *shared;
}

// At the program's end the thread closes what it holds and ends; later descriptors are closed by their callers.
void stopClosing()
{
    Closing& c = closing();
    {
        std::lock_guard lock(c.mutex);
        c.stopping = true;
    }
    c.changed.notify_all();
    if (c.thread.joinable() && c.owner == ::getpid())
        c.thread.join();
}

} // namespace

void closeLater(int fd)
{
    if (fd < 0)
        return;
    Closing& c = closing();
    {
        std::lock_guard lock(c.mutex);
        if (!c.stopping && c.held < maxHeld) {
            c.waiting.push_back(fd);
            ++c.held;
            if (!c.thread.joinable()) {
                c.thread = std::thread([&c] { c.run(); });
                c.owner = ::getpid();
                std::atexit(stopClosing);
            }
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
    else
        c.changed.notify_all();
}

void finishLateCloses()
{
    Closing& c = closing();
    std::unique_lock lock(c.mutex);
    c.changed.wait(lock, [&c] { return c.held == 0; });
}

} // namespace Platform
