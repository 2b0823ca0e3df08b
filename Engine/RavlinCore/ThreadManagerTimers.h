#pragma once

#include <ace/Event_Handler.h>
#include <ace/Time_Value.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ACE_Reactor;

namespace Manager {

// A timer of the thread manager, run by the manager's reactor. The manager owns it; the reactor only
// refers to it while it is scheduled or firing, so the manager lets it go on the reactor's own thread
// (or once the reactor has ended).
class GenericTimerHandler : public ACE_Event_Handler {
 public:
  explicit GenericTimerHandler(ACE_Reactor* reactor) : ACE_Event_Handler(reactor) {}
  // The reactor must not keep a timer that is gone.
  ~GenericTimerHandler() override;

  virtual std::string Name() const { return {}; }
  virtual bool Schedule() { return false; }
  // Acts once: the timer will not fire any more (and is no longer armed).
  virtual void Cancel();

  int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;

  bool Cancelled() const { return cancelled.load(); }
  bool Armed() const { return armed.load(); }

 protected:
  // Schedules the timer with the reactor unless it was cancelled; sets the armed flag when accepted.
  bool Register(const ACE_Time_Value& delay, const ACE_Time_Value& interval);

  std::mutex cancelLock;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> armed{false};
  // -1 while the reactor does not hold the timer; guarded by cancelLock.
  long timerId = -1;
};

using TimerRef = std::shared_ptr<GenericTimerHandler>;

// A periodic timer: the first expiry and the period are both the interval.
class TimerFlushHandler : public GenericTimerHandler {
 public:
  TimerFlushHandler(ACE_Reactor* reactor, std::string name, std::chrono::milliseconds interval,
                    std::function<void()> operation);

  std::string Name() const override { return name; }
  bool Schedule() override;
  int handle_timeout(const ACE_Time_Value& now, const void* act) override;

 private:
  const std::string name;
  const std::chrono::milliseconds interval;
  const std::function<void()> operation;
};

// A one-shot timer that calls an operation with a job id after a delay in whole seconds.
class TimerJobInvokationHandler : public GenericTimerHandler {
 public:
  TimerJobInvokationHandler(ACE_Reactor* reactor, int32_t delaySeconds,
                            std::function<void(uint32_t)> operation, uint32_t jobId);

  bool Schedule() override;
  int handle_timeout(const ACE_Time_Value& now, const void* act) override;
  // It has fired (it fires once): a timer made but not scheduled yet has not.
  bool Fired() const { return fired.load(); }

 private:
  std::atomic<bool> fired{false};
  const int32_t delaySeconds;
  const std::function<void(uint32_t)> operation;
  const uint32_t jobId;
};

}  // namespace Manager
