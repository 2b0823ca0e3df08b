/*
 * Two locks split the work: queueLock covers only access to the deque, while sendLock stays held
 * across the handler calls and so keeps them in queue order.
 */
#include "RavlinCore/EventOutbox.h"

#include <cassert>
#include <utility>

namespace Manager {

void EventOutbox::Queue(Event event) {
  assert(managerLock.HeldHere());
  std::lock_guard guard(queueLock);
  queued.push_back(std::move(event));
}

void EventOutbox::Send(EventsHandling::AbstractHandlerFactory& handler) {
  assert(!managerLock.HeldHere());
  std::lock_guard sending(sendLock);
  for (;;) {
    Event next;
    {
      std::lock_guard guard(queueLock);
      if (queued.empty()) return;
      next = std::move(queued.front());
      queued.pop_front();
    }
    // Runs without queueLock, so other threads can go on queueing during a slow handler.
    next(handler);
  }
}

}  // namespace Manager
