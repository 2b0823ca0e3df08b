#pragma once
// Repeating timers of the controller (the completion countdown); tests tick them by hand.

#include <chrono>
#include <functional>
#include <memory>

// Main thread only.
class TickSource {
public:
    // A running timer; destroying it stops it.
    class Ticking {
    public:
        virtual ~Ticking() = default;
    };

    virtual ~TickSource() = default;
    // Calls `tick` every `interval`, the first time one interval from now.
    virtual std::unique_ptr<Ticking> every(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};
