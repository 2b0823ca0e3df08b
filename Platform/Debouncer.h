#pragma once
// A delayed call on the main thread that re-arming replaces: a burst of arm() calls runs the
// action once, `delay` after the last of them.

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace Platform {

// Lives on the main thread; destroying it cancels a pending call.
class Debouncer {
public:
    Debouncer();
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Cancels any pending call, then runs `action` after `delay` (0 means a later pass of the loop).
    void arm(std::chrono::milliseconds delay, std::function<void()> action);
    void cancel();
    bool isPending() const;

private:
    std::unique_ptr<QTimer> _timer;
    std::function<void()> _action;
};

} // namespace Platform
