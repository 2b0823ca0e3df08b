/*
 * Hands out timers that fire only when a test calls tick(), whatever their interval. every() lists
 * a shared record of the timer and returns a handle to it; destroying the handle marks the record
 * as stopped but leaves it listed.
 */
#pragma once
// Repeating timers the test ticks by hand: tick() fires every running timer once.

#include "App/Seams/TickSource.h"

#include <memory>
#include <vector>

namespace AppTests {

class FakeTicks : public TickSource {
public:
    std::unique_ptr<Ticking> every(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        auto timer = std::make_shared<Timer>(Timer{interval, std::move(tick), true});
        _timers.push_back(timer);
        return std::make_unique<Handle>(timer);
    }

    // Fires each timer running now once; answers how many fired.
    int tick()
    {
        // A callback may start a timer, which appends to _timers and could invalidate a loop over
        // it. With this copy the new timer waits for the next tick().
        std::vector<std::shared_ptr<Timer>> running;
        for (const auto& timer : _timers)
            if (timer->running)
                running.push_back(timer);
        // Checked again because an earlier callback of this round may have destroyed this timer's
        // handle.
        for (const auto& timer : running)
            if (timer->running) {
                const auto call = timer->tick;
                call();
            }
        return int(running.size());
    }
    int runningCount() const
    {
        int count = 0;
        for (const auto& timer : _timers)
            count += timer->running;
        return count;
    }
    std::chrono::milliseconds lastInterval() const
    {
        return _timers.empty() ? std::chrono::milliseconds(0) : _timers.back()->interval;
    }

private:
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        bool running;
    };
    class Handle : public Ticking {
    public:
        explicit Handle(std::shared_ptr<Timer> timer) : _timer(std::move(timer)) {}
        ~Handle() override { _timer->running = false; }

    private:
        std::shared_ptr<Timer> _timer;
    };
    std::vector<std::shared_ptr<Timer>> _timers;
};

} // namespace AppTests
