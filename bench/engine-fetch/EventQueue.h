#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "RavlinCore/EngineEvents.h"

// Engine events handed from the engine's threads (which must never wait on the driver) to its main thread.
class EventQueue {
 public:
  void Push(EventsHandling::EngineEvent&& event) {
    {
      std::lock_guard guard(lock);
      events.push_back(std::move(event));
    }
    changed.notify_one();
  }

  // Every queued event, waiting up to `wait` for the first.
  std::deque<EventsHandling::EngineEvent> Take(std::chrono::milliseconds wait) {
    std::unique_lock guard(lock);
    changed.wait_for(guard, wait, [this] { return !events.empty(); });
    return std::exchange(events, {});
  }

 private:
  std::mutex lock;
  std::condition_variable changed;
  std::deque<EventsHandling::EngineEvent> events;
};
