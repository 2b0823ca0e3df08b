#include "RavlinCore/ThreadManager.h"

#include <ace/Message_Block.h>
#include <ace/TP_Reactor.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "RavlinCore/DefaultWorkerFactory.h"
#include "RavlinCore/EngineEvents.h"
#include "RavlinCore/Exceptions.h"

namespace Manager {

namespace {

std::mutex instanceLock;
ThreadManager* instance = nullptr;
// Managers forgotten by ResetInstance: never destroyed, as one of their threads may still run (the list
// itself is never destroyed either, so they stay reachable to the end).
auto* const retired = new std::vector<ThreadManager*>();

// The reactor's timers run on the monotonic clock, so a change of the wall clock cannot stall them.
ACE_Time_Value MonotonicNow() { return ACE_Monotonic_Time_Policy()(); }

}  // namespace

ACE_THR_FUNC_RETURN ThreadManager::ReactorThreadEntry(void* manager) {
  static_cast<ThreadManager*>(manager)->RunReactor();
  return 0;
}

ThreadManager* ThreadManager::Instance() {
  std::lock_guard guard(instanceLock);
  if (!instance) {
    auto manager = std::make_unique<ThreadManager>(Threads::DefaultWorkerFactory());
    manager->Open();
    instance = manager.release();
  }
  return instance;
}

void ThreadManager::ResetInstance() {
  std::lock_guard guard(instanceLock);
  if (instance) retired->push_back(instance);
  instance = nullptr;
}

ThreadManager::ThreadManager(std::shared_ptr<Threads::WorkerFactory> factory, ThreadManagerOptions options)
    : ACE_Task<ACE_MT_SYNCH, ACE_Monotonic_Time_Policy>(&threads),
      factory(std::move(factory)),
      options(options),
      // TP reactor: a timer's operation runs without the reactor's token, so other threads may schedule
      // and cancel timers while they hold the manager lock that the operation waits for.
      reactor(std::make_unique<ACE_Reactor>(new ACE_TP_Reactor(), true)) {
  msg_queue()->high_water_mark(16384);
  msg_queue()->low_water_mark(16384);
  reactor->timer_queue()->gettimeofday(&MonotonicNow);
  handlers.push_back(EventsHandling::CreateUiHandlerFactory([](EventsHandling::EngineEvent&&) {}));
}

ThreadManager::~ThreadManager() {
  if (opened) {
    if (!IsTerminated() && !ShuttingDown()) {
      try {
        Shutdown();
      } catch (const std::exception&) {
        // The queue is gone: the loop still sees the flag and winds down.
      }
    }
    wait();  // the command thread
    std::vector<TimerRef> timers;
    {
      Lock lock(managerLock);
      timers = AllTimers();
    }
    for (const auto& timer : timers) timer->Cancel();
    reactor->end_reactor_event_loop();
    threads.wait();  // the reactor thread and any worker left
  }
  // The reactor is done with every timer now.
  retryTimers.clear();
  passTimers.clear();
  spentTimers.clear();
}

void ThreadManager::Open() {
  if (activate(THR_NEW_LWP | THR_JOINABLE, 1, 0, ACE_DEFAULT_THREAD_PRIORITY, -1, nullptr, nullptr, nullptr,
               nullptr, &commandThread) == -1) {
    KAVO_THROW_RUNTIME(errno, "command thread");
  }
  opened = true;
  if (threads.spawn(ReactorThreadEntry, this, THR_NEW_LWP | THR_JOINABLE, &reactorThread) == -1) {
    KAVO_THROW_RUNTIME(errno, "reactor thread");
  }
  startEvent.wait();
}

void ThreadManager::SetEventHandler(std::shared_ptr<EventsHandling::AbstractHandlerFactory> handler) {
  std::lock_guard guard(handlerLock);
  handlers.push_back(std::move(handler));
}

std::shared_ptr<EventsHandling::AbstractHandlerFactory> ThreadManager::Handler() const {
  std::lock_guard guard(handlerLock);
  return handlers.back();
}

void ThreadManager::SendEvents() {
  {
    Lock lock(managerLock);
    // After everything queued so far, the start of the held workers' jobs included.
    for (auto& held : heldWorkers) Queue([held](auto&) { held->set_value(); });
    heldWorkers.clear();
  }
  const auto handler = Handler();
  outbox.Send(*handler);
}

int ThreadManager::PostCommand(const EngineCommand& command) { return Enqueue(command, nullptr); }

void ThreadManager::OnGrowthAllowed(int32_t jobId) {
  // A full queue turns the loop anyway.
  PostCommandNow({COMMAND_GROWTH_ALLOWED, jobId, 0, 0});
}

int ThreadManager::PostCommandNow(const EngineCommand& command) {
  ACE_Time_Value_T<ACE_Monotonic_Time_Policy> now = msg_queue()->gettimeofday();
  return Enqueue(command, &now);
}

int ThreadManager::Enqueue(const EngineCommand& command, ACE_Time_Value* timeout) {
  auto* block = new ACE_Message_Block(sizeof command, ACE_Message_Block::MB_EVENT);
  block->copy(reinterpret_cast<const char*>(&command), sizeof command);
  if (putq(block, timeout) == -1) {
    block->release();
    return -1;
  }
  return 0;
}

void ThreadManager::Shutdown() {
  shuttingDown = true;
  if (PostCommand({COMMAND_SHUTDOWN_STEP, 0, 0, 0}) == -1) KAVO_THROW_RUNTIME(errno, "shutdown command");
  // Workers waiting for a byte budget run on and see their stop.
  speedEvent.signal();
}

bool ThreadManager::IsTerminated() const {
  std::lock_guard guard(terminationLock);
  return terminated;
}

bool ThreadManager::WaitTerminated(std::chrono::milliseconds timeout) {
  {
    std::unique_lock guard(terminationLock);
    if (!terminationChanged.wait_for(guard, timeout, [this] { return terminated; })) return false;
  }
  // Both have ended or are about to: nothing of the engine is left running once this returns.
  threads.join(commandThread);
  threads.join(reactorThread);
  return true;
}

void ThreadManager::RunReactor() {
  reactor->owner(ACE_Thread::self());
  reactor->run_reactor_event_loop();
}

int ThreadManager::svc() {
  startEvent.signal();
  for (;;) {
    try {
      if (LoopTurn()) return 0;
    } catch (const std::exception& error) {
      ReportException(error);
      if (ShuttingDown()) return 0;
    }
  }
}

bool ThreadManager::LoopTurn() {
  // Wait at most until the next whole tick, so the passes below keep their cadence however many
  // commands arrive.
  const ACE_Time_Value_T<ACE_Monotonic_Time_Policy> now = msg_queue()->gettimeofday();
  const int64_t tickUs = std::max<int64_t>(1, options.tick.count()) * 1000;
  const int64_t deadlineUs =
      (static_cast<int64_t>(now.sec()) * 1000000 + now.usec()) / tickUs * tickUs + tickUs;
  ACE_Time_Value_T<ACE_Monotonic_Time_Policy> deadline(static_cast<time_t>(deadlineUs / 1000000),
                                                       static_cast<suseconds_t>(deadlineUs % 1000000));
  bool idle = false;
  {
    Lock lock(managerLock);
    idle = runningQueue.empty() && waitingQueue.empty() && !ShuttingDown();
    loopWaitsForCommand = idle;
  }
  ACE_Message_Block* block = nullptr;
  if (getq(block, idle ? nullptr : &deadline) == -1) {
    if (errno != EWOULDBLOCK) KAVO_THROW_RUNTIME(errno, "command queue");
  } else {
    HandleBlock(block);
    while (!msg_queue()->is_empty()) {
      ACE_Time_Value_T<ACE_Monotonic_Time_Policy> immediately = msg_queue()->gettimeofday();
      if (getq(block, &immediately) == -1) {
        if (errno != EWOULDBLOCK) KAVO_THROW_RUNTIME(errno, "command queue");
        break;
      }
      HandleBlock(block);
    }
  }
  if (shutdownStepTaken) return WindDownTurn();
  // The flag goes up before the shutdown step is queued: a turn in between waits for the step, so no job is
  // started or wound down before the running ones were told to stop.
  if (ShuttingDown()) return false;
  GrowthPass();
  {
    Lock lock(managerLock);
    // Whatever changed before this point is seen by the pass below; a later change wakes the loop again.
    passWakePosted = false;
    Schedule();
  }
  SendEvents();
  return false;
}

void ThreadManager::HandleBlock(ACE_Message_Block* block) {
  const std::unique_ptr<ACE_Message_Block, void (*)(ACE_Message_Block*)> owned(
      block, [](ACE_Message_Block* b) { b->release(); });
  if (block->msg_type() != ACE_Message_Block::MB_EVENT || block->length() < sizeof(EngineCommand)) return;
  EngineCommand command;
  std::memcpy(&command, block->rd_ptr(), sizeof command);
  HandleCommand(command);
}

void ThreadManager::HandleCommand(const EngineCommand& command) {
  switch (command.command) {
    case COMMAND_WORKER_FINISHED:
      OnThreadFinished(command.a, static_cast<uint32_t>(command.b), command.c);
      break;
    case COMMAND_SHUTDOWN_STEP: {
      {
        Lock lock(managerLock);
        for (const JobPtr& job : JobQueue(runningQueue)) ChangeState(job, {.to = JOB_STOPPING});
      }
      shutdownStepTaken = true;
      SendEvents();
      break;
    }
    case COMMAND_START_JOB:
      HandleStartCommand(static_cast<uint32_t>(command.a), command.b == 1);
      break;
    default:
      break;
  }
}

void ThreadManager::HandleStartCommand(uint32_t jobId, bool resumed) {
  {
    Lock lock(managerLock);
    try {
      if (!StartJobThreads(jobId)) {
        // Stopped or deleted before its start came.
      } else if (resumed) {
        Queue([jobId](auto& h) {
          h.OnStartResumedThread(jobId);
          h.OnJobResumed(jobId, true);
        });
      } else {
        Queue([jobId](auto& h) { h.OnStartParentThread(jobId); });
      }
    } catch (const std::exception&) {
      Queue([jobId](auto& h) { h.OnSpawnThreadFail(jobId, 1, 0); });
    }
  }
  SendEvents();
}

bool ThreadManager::WindDownTurn() {
  std::vector<TimerRef> timers;
  bool jobsLeft;
  {
    Lock lock(managerLock);
    jobsLeft = !runningQueue.empty();
    // A job keeps its slot until its last worker has ended: the shutdown step told them to stop.
    for (const JobPtr& job : JobQueue(runningQueue)) {
      const bool idle = job->ThreadCount() == 0;
      ChangeState(job, {.to = JOB_STOPPED, .running = idle ? Membership::Leave : Membership::Keep});
    }
    if (!jobsLeft) {
      timers = AllTimers();
      passTimers.clear();
      retryTimers.clear();
      // Kept until the manager ends: the reactor may be firing one of them right now.
      spentTimers.insert(spentTimers.end(), timers.begin(), timers.end());
    }
  }
  SendEvents();
  if (jobsLeft) return false;
  for (const auto& timer : timers) timer->Cancel();
  reactor->end_reactor_event_loop();
  msg_queue()->deactivate();
  {
    Lock lock(managerLock);
    Queue([](auto& h) { h.OnTerminationComplite(); });
  }
  SendEvents();
  {
    std::lock_guard guard(terminationLock);
    terminated = true;
  }
  terminationChanged.notify_all();
  return true;
}

void ThreadManager::ReportException(const std::exception& error) {
  std::string text = error.what();
  int32_t code = 0;
  if (dynamic_cast<const Exceptions::CoreException*>(&error)) {
    text = "core exception";
  } else if (const auto* runtime = dynamic_cast<const Exceptions::RunTimeException*>(&error)) {
    text = runtime->text;
    code = runtime->code;
  }
  {
    Lock lock(managerLock);
    Queue([text = std::move(text), code](auto& h) { h.OnSvcManagerException(text, code); });
  }
  SendEvents();
}

void ThreadManager::RunGuarded(void (ThreadManager::*operation)()) {
  // An exception must not unwind through the reactor: report it as the command loop does.
  try {
    (this->*operation)();
  } catch (const std::exception& error) {
    ReportException(error);
  }
}

void ThreadManager::OnDownloadProgressTimer() {
  // Spent timers are let go here, on the reactor's thread: none of them can be firing now.
  std::vector<TimerRef> spent;
  {
    Lock lock(managerLock);
    if (ShuttingDown()) return;
    spent.swap(spentTimers);
    for (const JobPtr& job : runningQueue) {
      Queue([record = TakeProgress(job)](auto& h) { SendProgress(h, record); });
    }
    StopPassesWithoutWork();
  }
  SendEvents();
}

ThreadManager::ProgressRecord ThreadManager::TakeProgress(const JobPtr& job) {
  ProgressRecord record;
  record.job = static_cast<uint32_t>(job->jobId);
  record.rest = job->GetDownloadMap(record.map, record.loaded);
  job->CollectThreadProgress(record.entries, record.speed);
  return record;
}

void ThreadManager::SendProgress(EventsHandling::AbstractHandlerFactory& handler, const ProgressRecord& record) {
  handler.OnUpdateJobProgress(record.job, record.rest, record.loaded, record.entries, record.map, record.speed);
}

void ThreadManager::OnBalanceSpeedTimer() {
  if (ShuttingDown()) return;
  Lock lock(managerLock);
  // A job's own limit above 1024 bytes per second reserves bandwidth; the rest of the global limit is
  // shared by the jobs without a limit of their own.
  int64_t reserved = 0;
  int64_t limited = 0;
  for (const JobPtr& job : runningQueue) {
    const int64_t own = std::max(0, job->DownloadLimit());
    if (own > 1024) {
      reserved += own;
      ++limited;
    }
  }
  const int64_t global = std::max(0, globalDownloadLimit.load());
  const auto jobs = static_cast<int64_t>(runningQueue.size());
  int64_t pool;
  if (global == 0) {
    pool = 0;
  } else if (reserved > 0 && global <= reserved) {
    // The own limits take everything: the others are kept alive with a trickle.
    pool = 100 * jobs;
    reserved = 0;
  } else {
    pool = global - reserved;
  }
  if (!runningQueue.empty()) effectivePool = static_cast<int32_t>(std::min<int64_t>(pool, INT32_MAX));
  if (pool == 0) {
    for (const JobPtr& job : runningQueue)
      job->SplitSpeedLimit(static_cast<uint32_t>(std::max(0, job->DownloadLimit())));
  } else {
    const int64_t sharing = std::max<int64_t>(1, jobs - (reserved > 0 ? limited : 0));
    // At least a byte per second: a share of 0 would make the job unlimited.
    const auto share = static_cast<uint32_t>(std::max<int64_t>(1, pool / sharing));
    for (const JobPtr& job : runningQueue) {
      int64_t cap = std::max(0, job->DownloadLimit());
      if (global < cap) cap = global;
      job->SplitSpeedLimit(cap != 0 ? static_cast<uint32_t>(cap) : share);
    }
  }
  speedEvent.pulse();
}

void ThreadManager::KeepPassesWithWork() {
  if (loopWaitsForCommand && (!runningQueue.empty() || !waitingQueue.empty())) {
    // A full queue wakes the loop as well.
    PostCommandNow({COMMAND_WORK_ARRIVED, 0, 0, 0});
    loopWaitsForCommand = false;
  }
  if (!runningQueue.empty()) ranSincePass = true;
  if (!runningQueue.empty() && passTimers.empty() && !ShuttingDown()) {
    const std::pair<const char*, void (ThreadManager::*)()> periodic[] = {
        {"TimerObject: DownloadProgress", &ThreadManager::OnDownloadProgressTimer},
        {"BalanceSpeed: ", &ThreadManager::OnBalanceSpeedTimer},
    };
    for (const auto& [name, operation] : periodic) {
      TimerRef timer = std::make_shared<TimerFlushHandler>(reactor.get(), name, options.tick,
                                                           [this, operation = operation] { RunGuarded(operation); });
      passTimers.push_back(timer);
      timer->Schedule();
    }
  }
}

void ThreadManager::StopPassesWithoutWork() {
  // Not at once when the last job stops: jobs that end and start again within a tick (links failing at once, small
  // files) keep one pair instead of scheduling a pair with the reactor each time, which waits for the reactor's turn.
  const bool ran = std::exchange(ranSincePass, !runningQueue.empty());
  if (ran) return;
  for (const TimerRef& timer : passTimers) {
    timer->Cancel();
    // One of them is firing right now: let go later, on the reactor's thread.
    spentTimers.push_back(timer);
  }
  passTimers.clear();
}

size_t ThreadManager::HeldTimerCount() const {
  Lock lock(managerLock);
  return passTimers.size() + retryTimers.size() + spentTimers.size();
}

std::vector<TimerRef> ThreadManager::AllTimers() const {
  std::vector<TimerRef> timers(passTimers);
  for (const auto& [jobId, timer] : retryTimers) timers.push_back(timer);
  return timers;
}

void ThreadManager::WakeForPass() {
  if (passWakePosted || ACE_OS::thr_equal(ACE_Thread::self(), commandThread)) return;
  // A full queue turns the loop anyway.
  passWakePosted = PostCommandNow({COMMAND_WORK_ARRIVED, 0, 0, 0}) == 0;
}

}  // namespace Manager
