#pragma once
// Deferred work: each call runs in a later pass of the main loop (after `delay`), in the order it was handed
// over, and never once its owner, and so this object, is gone. From any thread.

#include <chrono>
#include <functional>
#include <memory>

class QObject;

class Later {
public:
    Later();
    ~Later();
    Later(const Later&) = delete;
    Later& operator=(const Later&) = delete;

    void operator()(std::function<void()> work) const;
    void operator()(std::chrono::milliseconds delay, std::function<void()> work) const;
    // The object whose end ends the work still waiting; signals connected with it as context end with it too.
    QObject* context() const { return _context.get(); }

private:
    std::unique_ptr<QObject> _context;
};
