#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/OwnedMutex.h"

namespace Manager {

// The thread manager's events on their way to the handler. They are queued while the manager lock is
// held, so they stand in the order of the changes they report, and sent once it is released, one
// sender at a time and in that order: no thread's event overtakes one queued before it, and no handler
// runs under the manager lock.
class EventOutbox {
 public:
  using Event = std::function<void(EventsHandling::AbstractHandlerFactory&)>;

  explicit EventOutbox(const OwnedMutex& managerLock) : managerLock(managerLock) {}

  // Only while holding the manager lock.
  void Queue(Event event);
  // Never while holding the manager lock. Hands every queued event to the handler, those that other
  // threads queue meanwhile included; when another thread is sending, waits for it, so that the caller's
  // own events have gone out when this returns. A handler may call back into the manager on its own
  // thread. An exception of the handler passes out; the events after it stay queued for the next Send.
  void Send(EventsHandling::AbstractHandlerFactory& handler);

 private:
  // Read only by the asserts that check the lock rules above, so unread in a release build.
  [[maybe_unused]] const OwnedMutex& managerLock;
  std::mutex queueLock;
  std::deque<Event> queued;
  std::recursive_mutex sendLock;
};

}  // namespace Manager
