#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace Manager {

// A recursive mutex that can tell whether the calling thread holds it, so that a lock rule ("only
// under the lock", "never under the lock") is checked where it matters instead of only described.
class OwnedMutex {
 public:
  void lock() {
    mutex.lock();
    if (depth++ == 0) owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() {
    if (--depth == 0) owner.store(std::thread::id(), std::memory_order_relaxed);
    mutex.unlock();
  }
  // Only the holder can see its own id here, so a relaxed read answers exactly.
  bool HeldHere() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  std::recursive_mutex mutex;
  int depth = 0;  // the holder's
  std::atomic<std::thread::id> owner{};
};

}  // namespace Manager
