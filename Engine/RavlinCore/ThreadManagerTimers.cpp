#include "RavlinCore/ThreadManagerTimers.h"

#include <ace/Reactor.h>

#include <utility>

namespace Manager {

GenericTimerHandler::~GenericTimerHandler() { GenericTimerHandler::Cancel(); }

void GenericTimerHandler::Cancel() {
  std::lock_guard guard(cancelLock);
  if (cancelled.exchange(true)) return;
  armed = false;
  if (timerId != -1) reactor()->cancel_timer(timerId, nullptr, 1);
}

int GenericTimerHandler::handle_close(ACE_HANDLE, ACE_Reactor_Mask) {
  Cancel();
  return 0;
}

bool GenericTimerHandler::Register(const ACE_Time_Value& delay, const ACE_Time_Value& interval) {
  std::lock_guard guard(cancelLock);
  if (cancelled) return false;
  // Armed before the reactor knows the timer: a one-shot with no delay may fire at once.
  armed = true;
  timerId = reactor()->schedule_timer(this, nullptr, delay, interval);
  if (timerId == -1) armed = false;
  return timerId != -1;
}

TimerFlushHandler::TimerFlushHandler(ACE_Reactor* reactor, std::string name,
                                     std::chrono::milliseconds interval, std::function<void()> operation)
    : GenericTimerHandler(reactor),
      name(std::move(name)),
      interval(interval),
      operation(std::move(operation)) {}

bool TimerFlushHandler::Schedule() {
  ACE_Time_Value period;
  period.msec(static_cast<long>(interval.count()));
  return Register(period, period);
}

int TimerFlushHandler::handle_timeout(const ACE_Time_Value&, const void*) {
  if (!cancelled) operation();
  return 0;
}

TimerJobInvokationHandler::TimerJobInvokationHandler(ACE_Reactor* reactor, int32_t delaySeconds,
                                                     std::function<void(uint32_t)> operation, uint32_t jobId)
    : GenericTimerHandler(reactor),
      delaySeconds(delaySeconds),
      operation(std::move(operation)),
      jobId(jobId) {}

bool TimerJobInvokationHandler::Schedule() {
  return Register(ACE_Time_Value(delaySeconds < 0 ? 0 : delaySeconds), ACE_Time_Value::zero);
}

int TimerJobInvokationHandler::handle_timeout(const ACE_Time_Value&, const void*) {
  {
    // A one-shot timer is spent once it fires: the reactor forgets it and may give its id to another
    // timer, which a later Cancel must not hit. The manager drops it at its next prune.
    std::lock_guard guard(cancelLock);
    timerId = -1;
    armed = false;
    fired = true;
  }
  if (!cancelled) operation(jobId);
  return 0;
}

}  // namespace Manager
