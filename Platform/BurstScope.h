#pragma once
// A burst of work on one thread: many tasks added in one go. While a scope is open, answers that hold for the
// burst's few seconds are worked out once and kept (where a folder really leads, which volume holds it); the
// outermost scope's end makes them stale. A change on disk in the middle of a burst is seen by the next one.
// Scopes nest; each thread has its own.

#include <cstdint>

namespace Platform {

class BurstScope {
public:
    BurstScope();
    ~BurstScope();
    BurstScope(const BurstScope&) = delete;
    BurstScope& operator=(const BurstScope&) = delete;

    static bool isOpen();
    // Numbers the outermost scopes opened on this thread: what was kept under another number is stale.
    static uint64_t number();
};

// What one burst keeps: the container while a scope is open on this thread (emptied when a new burst began),
// null outside bursts.
template <class Container> class BurstKept {
public:
    Container* get()
    {
        if (!BurstScope::isOpen())
            return nullptr;
        if (_number != BurstScope::number()) {
            _kept.clear();
            _number = BurstScope::number();
        }
        return &_kept;
    }

private:
    Container _kept;
    uint64_t _number = 0;
};

} // namespace Platform
