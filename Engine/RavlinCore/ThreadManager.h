#pragma once

#include <ace/Manual_Event.h>
#include <ace/Message_Block.h>
#include <ace/Monotonic_Time_Policy.h>
#include <ace/Reactor.h>
#include <ace/Task_T.h>
#include <ace/Thread_Manager.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineCommand.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/EventOutbox.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/OwnedMutex.h"
#include "RavlinCore/ThreadManagerTimers.h"
#include "RavlinCore/WorkerFactory.h"
#include "RavlinCore/WorkerHost.h"

namespace Manager {

// One change of a job's state or queues, as the manager's state door made it.
struct JobChange {
  uint32_t job = 0;
  JobState from = JOB_CREATED;
  JobState to = JOB_CREATED;
  bool running = false;  // in the running queue afterwards
  bool waiting = false;  // in the waiting queue afterwards
};

struct ThreadManagerOptions {
  // The cadence of the progress and balancing passes and the longest the command loop waits for a
  // command while a job runs or waits (an idle engine makes no passes). Tests shorten it; the engine runs on
  // one second. Each balancing pass hands out a second's
  // byte budget, so a shorter tick raises every speed limit by the same factor.
  std::chrono::milliseconds tick{1000};
  // Stack of each worker's thread: a job may run up to 255 connections.
  size_t workerStackSize = 256 * 1024;
  // Starts a worker's thread by calling `start`, which answers 0, or -1 with errno set. Empty: simply
  // calls it. Tests refuse some starts to play a system that has no thread left to give.
  std::function<int(Threads::WorkerRole role, const std::function<int()>& start)> startWorkerThread;
  // Told of every change of a job's state or queues ("from -> to"), in order with the events and like
  // them outside the manager lock. Empty: nobody is told. The engine itself never prints.
  std::function<void(const JobChange& change)> jobChanged;
  // Told on a new worker's thread as it waits for the events queued with its start to go out, before it
  // runs. Empty: nobody is told. Tests hold those events back there to see that a worker never reports first.
  std::function<void(Threads::WorkerRole role, uint32_t jobId)> workerHeld;
};

// The engine's scheduler: the job table and its queues, the command thread (svc, reading the command
// queue), the reactor thread (progress, balancing and retry timers) and one thread per worker.
//
// Locks, outermost first: the manager lock (recursive; job table, queues, timer list), then a job's
// context or file lock. Workers never take the manager lock: they post COMMAND_WORKER_FINISHED.
//
// Events: every thread, the application's included, queues its events while it holds the manager lock
// and sends them once it has released it (EventOutbox). So the events leave in the order of the changes
// they report, whichever thread made them (a stop reported by the command thread never comes after the
// start the application asked for next), no handler runs under the manager lock, and an operation
// returns once its own events have been sent. Workers report their protocol's lines to the handler
// directly, so a new worker's thread runs only once the events queued before it (its job's start among
// them) have gone out.
//
// A job's state and its place in the queues change only through one door, ChangeState.
class ThreadManager : public ACE_Task<ACE_MT_SYNCH, ACE_Monotonic_Time_Policy>, public Threads::WorkerHost {
 public:
  // The process's manager, created and opened on the first call with the engine's own worker families.
  // A RunTimeException from Open passes out, and the next call tries again.
  static ThreadManager* Instance();
  // The next Instance creates a new manager; the old one is left running (never destroyed).
  static void ResetInstance();

  // Until a handler is installed, events are dropped and both questions are answered false.
  explicit ThreadManager(std::shared_ptr<Threads::WorkerFactory> factory, ThreadManagerOptions options = {});
  // Shuts down when still running and waits for every engine thread.
  ~ThreadManager() override;

  // Starts the command thread, the reactor thread and the periodic timers; RunTimeException on failure.
  void Open();
  // Jobs keep the handler that was current when they were made, so an earlier handler is kept alive.
  void SetEventHandler(std::shared_ptr<EventsHandling::AbstractHandlerFactory> handler);

  // Appends a command block, waiting while the queue is full; 0, or -1 when it could not be queued.
  // Callable from any thread that does not hold the manager lock.
  int PostCommand(const EngineCommand& command) override;
  // A worker's connection is set up: the command loop turns at once, so that its job can gain its next
  // connection now rather than at the next tick. Never waits on a full queue.
  void OnGrowthAllowed(int32_t jobId) override;
  // The cadence of the passes: each balancing pass hands out this long's byte budgets.
  std::chrono::milliseconds Tick() const override { return options.tick; }

  // Returns at once: jobs stop on the engine's threads, then the loop ends and OnTerminationComplite is
  // sent. RunTimeException when the shutdown command cannot be queued.
  void Shutdown();
  // True once the command loop has stopped every job and ended.
  bool IsTerminated() const;
  // Workers started and whose result has not been handled yet, over all jobs; for information only.
  int32_t LiveWorkerCount() const { return liveWorkers.load(); }
  // Timers the manager holds, scheduled or spent and not yet let go; for tests. Callable from any thread that
  // does not hold the manager lock.
  size_t HeldTimerCount() const;
  // Waits up to timeout for the command loop to end, then joins the command and reactor threads; true
  // when they have ended. Not to be called on the engine's own threads.
  bool WaitTerminated(std::chrono::milliseconds timeout);

  // The application's operations. Job ids are the tasks' uids.
  uint32_t NewJobId();
  void AddJob(int32_t jobId, const DownloadEntity& parameters);
  void ResumeJob(uint32_t jobId, bool resume);
  void StartJob(uint32_t jobId);
  void RestartJob(uint32_t jobId, const DownloadEntity& parameters);
  void StopJob(uint32_t jobId);
  // withFiles is not used: the application removes files itself.
  void DeleteJob(uint32_t jobId, bool withFiles);
  void RemoveJob(uint32_t jobId);
  void SetJobThreadLimit(uint32_t jobId, uint8_t count);
  void SetJobPriority(uint32_t jobId, int32_t priority);
  void UpdateJobPriority(uint32_t jobId, int32_t priority);
  void SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond);
  void SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond);
  bool SetGlobalSpeedLimits(int32_t download, int32_t upload);
  void SetMaxActiveJobs(int32_t downloads, int32_t uploads);
  // The progress report always runs once per tick.
  void SetProgressInterval(int32_t interval);
  void SetJobScheduleMode(uint32_t jobId, int32_t mode);
  void SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies);
  bool IsJobWaiting(int32_t jobId);

  // Further operations of the class.
  // The all-ones value for an unknown id.
  uint32_t GetJobState(uint32_t jobId);
  bool IsUnknownJob(uint32_t jobId);
  int64_t ActiveJobCount(int64_t& out);
  void GetJobDownloadMap(int32_t jobId, std::vector<DownloadNode>& map);
  int32_t GetJobPriority(uint32_t jobId);
  void SetJobScheduledFlag(uint32_t jobId, uint8_t flag);
  void SetGlobalUploadLimits(int32_t first, int32_t second);
  void MarkJobCompleted(uint32_t jobId);
  bool ScheduleRetryById(uint32_t jobId, int32_t seconds);
  bool Ping();

  // The command thread's body.
  int svc() override;

 private:
  using JobPtr = std::shared_ptr<JobContext>;
  using JobQueue = std::deque<JobPtr>;
  using Lock = std::lock_guard<OwnedMutex>;
  using Event = EventOutbox::Event;

  // Core: the loop, commands, periodic passes (ThreadManager.cpp).
  static ACE_THR_FUNC_RETURN ReactorThreadEntry(void* manager);
  void RunReactor();
  // One turn of the command loop; true once the engine has stopped.
  bool LoopTurn();
  void HandleBlock(ACE_Message_Block* block);
  void HandleCommand(const EngineCommand& command);
  void HandleStartCommand(uint32_t jobId, bool resumed);
  // A turn once shutting down: drops jobs without workers; true when everything has stopped.
  bool WindDownTurn();
  void ReportException(const std::exception& error);
  void RunGuarded(void (ThreadManager::*operation)());
  // What one progress report says of a job: its missing ranges, bytes so far and its workers' bytes
  // since the last report (which they then start counting again).
  struct ProgressRecord {
    uint32_t job = 0;
    int64_t rest = 0;
    int64_t loaded = 0;
    std::vector<EventsHandling::ThreadProgressEntry> entries;
    std::vector<DownloadNode> map;
    int64_t speed = 0;
  };
  static ProgressRecord TakeProgress(const JobPtr& job);
  static void SendProgress(EventsHandling::AbstractHandlerFactory& handler, const ProgressRecord& record);
  void OnDownloadProgressTimer();
  void OnBalanceSpeedTimer();
  // The pass and retry timers; under the manager lock.
  std::vector<TimerRef> AllTimers() const;
  // Under the manager lock, after the queues changed: the progress and balancing timers run while a job runs (until a
  // progress pass finds that none ran in its tick), and a loop waiting for a command is woken once a job waits or runs,
  // so an idle engine sleeps.
  void KeepPassesWithWork();
  // Under the manager lock, on the reactor's thread: the progress pass stops both timers when no job ran since
  // the pass before.
  void StopPassesWithoutWork();
  // A change made off the command loop (a call of the program, a retry timer) is scheduled at the loop's next turn
  // rather than its next tick: a freed or a new place starts the next waiting job at once.
  void WakeForPass();
  int Enqueue(const EngineCommand& command, ACE_Time_Value* timeout);
  // Queues a command without waiting: for callers that hold the manager lock, which the command
  // thread needs to drain the queue.
  int PostCommandNow(const EngineCommand& command);
  std::shared_ptr<EventsHandling::AbstractHandlerFactory> Handler() const;
  // Under the manager lock.
  void Queue(Event event) { outbox.Queue(std::move(event)); }
  // Once the manager lock is released: sends what this thread (and any other) has queued, then lets the
  // workers started meanwhile run.
  void SendEvents();
  bool ShuttingDown() const { return shuttingDown.load(); }

  // The state door (ThreadManagerStates.cpp); under the manager lock.
  // What a queue's membership becomes where the new state leaves it open: kept as it is, left, taken by
  // priority (anew when the job had a place), or taken at the end unless the job has a place already.
  enum class Membership : uint8_t { Keep, Leave, ByPriority, AtEnd };
  struct Change {
    JobState to;
    Membership running = Membership::Keep;
    Membership waiting = Membership::Keep;
    Event event = {};  // queued after the change
  };
  // Sets the job's state (entering 3, 4 or 10 tells its workers to end), puts it in the queues the state
  // requires (a starting or running job in the running queue only, a queued one in the waiting queue
  // only, an ended one in neither; a stopping, deleting, restarting or stopped job as the change says),
  // and queues the change for options.jobChanged, then the event. The job is held by value: the queue
  // entry it may come from can go.
  void ChangeState(JobPtr job, Change change);
  static JobPtr FindInQueue(const JobQueue& queue, uint32_t jobId);
  static bool InQueue(const JobQueue& queue, uint32_t jobId);
  // The scheduler's sort key: the smaller, the sooner.
  static int32_t PriorityOf(const JobPtr& job) { return job->CurrentPriority(); }
  // Jobs, and jobs against a priority value, by that key: for the sorts and the searches by halving.
  struct PriorityOrder {
    bool operator()(const JobPtr& a, const JobPtr& b) const { return PriorityOf(a) < PriorityOf(b); }
    bool operator()(const JobPtr& job, int32_t value) const { return PriorityOf(job) < value; }
    bool operator()(int32_t value, const JobPtr& job) const { return value < PriorityOf(job); }
  };
  // Where a job of that priority joins the queue: before the first job of a greater priority value.
  JobQueue::iterator PlaceByPriority(JobQueue& queue, int32_t priority);
  // Whether the waiting queue is in priority order; looked at anew once a priority has changed.
  bool WaitingInOrder();
  // No waiting job has a greater priority value than this; looked at anew once a priority has changed.
  int32_t WaitingPriorityBound();
  // Where the job stands in the waiting queue, which it is in.
  JobQueue::iterator FindWaiting(const JobPtr& job);
  // How many waiting jobs have a smaller priority value; out of order, counted only up to `enough`.
  size_t WaitingAhead(int32_t priority, size_t enough);

  // Jobs (ThreadManagerJobs.cpp); everything here runs under the manager lock.
  JobPtr FindJob(uint32_t jobId) const;
  // Out of the job table and both queues.
  void ForgetJob(const JobPtr& job, Event event = {});
  JobPtr MakeJob(int32_t jobId, const DownloadEntity& parameters);
  int32_t EnqueueOrStartJob(const JobPtr& job);
  // False when the start could not be queued: the job is back in the waiting queue.
  bool StartJobNow(const JobPtr& job, bool resumed);
  bool StartJobThreads(uint32_t jobId);
  // Makes a worker of the role, registers it with its job and runs it on a thread of its own; returns
  // its number. A worker whose thread cannot start is unregistered again and the failure raised.
  // Its thread waits until the next SendEvents has sent what was queued before it (see the preface).
  int32_t SpawnWorker(const JobPtr& job, Threads::WorkerRole role);
  void JoinWorker(uint32_t jobId, int32_t worker);
  void GrowthPass();
  // Fills the free places from the waiting jobs, and pushes running jobs back for a lowered limit or a waiting
  // job of higher priority. A pass that changed nothing is not made again until something it reads has changed:
  // a queue or a state (scheduleDue), a priority, or the limit.
  void Schedule();
  // Renumbers the job's workers from 0, adds the run to its active time and lets its file go. The run's
  // last progress goes out first, whatever its end: the application keeps the map of what is missing.
  void WindDown(const JobPtr& job);
  // Tells the job's workers to end (the change's state is 3, 4 or 10); without workers the change
  // completes at once.
  void StopWorkers(const JobPtr& job, Change change);
  // What a job becomes once its last worker has ended on its way out, by its state.
  void CompleteStop(const JobPtr& job);

  // Worker results (COMMAND_WORKER_FINISHED).
  void OnThreadFinished(int32_t status, uint32_t jobId, int32_t worker);
  void OnThreadSucceeded(int32_t status, uint32_t jobId, int32_t worker);
  void OnThreadStopped(int32_t status, uint32_t jobId, int32_t worker);
  void OnProtocolChanged(int32_t status, uint32_t jobId, int32_t worker);
  void OnThreadResumableError(int32_t status, uint32_t jobId, int32_t worker);
  void OnThreadCriticalError(int32_t status, uint32_t jobId, int32_t worker);
  // Takes the worker off its job and reports that it ended (succeeded: !failed); for an unknown worker
  // nothing is counted or reported.
  void UnregisterWorker(const JobPtr& job, int32_t worker, bool failed);
  // The run ended in failure: true when a retry is due, false when the job has used up its retries.
  bool LastWorkerFailed(const JobPtr& job, int32_t worker, int32_t status);

  // Retries and reactivation.
  void ScheduleRetry(const JobPtr& job, int32_t delaySeconds);
  void OnRetryTimer(uint32_t jobId);
  void CancelRetryTimer(const JobPtr& job);
  void StartJobLocked(const JobPtr& job);
  bool ActivateJob(uint32_t jobId, int32_t replacementId);
  bool ReactivateJob(const JobPtr& job, int32_t replacementId);
  bool AdoptReplacement(const JobPtr& job, int32_t replacementId);

  const std::shared_ptr<Threads::WorkerFactory> factory;
  const ThreadManagerOptions options;

  // Guarded by the manager lock.
  // Looked up for every call about one job: a program setting the priorities of thousands of waiting jobs at
  // once would walk a tree for each.
  std::unordered_map<uint32_t, JobPtr> jobTable;
  JobQueue waitingQueue;
  // Whether the waiting queue is in priority order (as of JobContext::PriorityChanges() at waitingInOrderAt): with
  // many jobs waiting, one finds its place by halving. Each job knows whether it is in the queue.
  bool waitingInOrder = true;
  uint64_t waitingInOrderAt = 0;
  // Out of order (a job pushed back waits at its end), a job joins by a search from the front; one that no waiting
  // job's value exceeds (a new download, as a rule) joins at the end without it, as of waitingBoundAt.
  int32_t waitingBound = INT32_MIN;
  uint64_t waitingBoundAt = 0;
  JobQueue runningQueue;
  int32_t maxActiveJobs = 5;
  // Whether a scheduling pass may change something: a state or a queue (or the limit) changed since the last pass
  // began, or a priority since JobContext::PriorityChanges() was scheduledAt.
  bool scheduleDue = true;
  uint64_t scheduledAt = 0;
  // Jobs that stopped while in the waiting queue (pushed back): the next scheduling pass queues them again.
  std::vector<JobPtr> stoppedWhileWaiting;
  // Timers the manager no longer needs, let go on the reactor's thread.
  std::vector<TimerRef> spentTimers;
  // The progress and balancing timers; empty once a tick went by with no job running.
  std::vector<TimerRef> passTimers;
  // A job ran since the last progress pass; under the manager lock.
  bool ranSincePass = false;
  // The retry timer of each job waiting for its retry (one a job): with many failed jobs waiting, a retry that
  // fires or is cancelled finds its own at once, and no pass walks them all.
  std::unordered_map<uint32_t, std::shared_ptr<TimerJobInvokationHandler>> retryTimers;
  // The command loop waits for a command with no deadline: nothing runs or waits.
  bool loopWaitsForCommand = false;
  // A wake for the next scheduling pass is queued and not yet reached.
  bool passWakePosted = false;
  std::mt19937 random{std::random_device{}()};
  // Worker threads by job id and worker number, joined when their result is handled.
  std::map<std::pair<uint32_t, int32_t>, ACE_thread_t> workerThreads;
  // Workers started since the last send, each waiting on its thread until SendEvents lets it run.
  std::vector<std::shared_ptr<std::promise<void>>> heldWorkers;
  mutable OwnedMutex managerLock;
  EventOutbox outbox{managerLock};

  std::atomic<int32_t> effectivePool{0};
  std::atomic<int32_t> globalDownloadLimit{0};
  std::atomic<int32_t> globalUploadLimit{0};
  std::atomic<int32_t> globalUploadLimits[2] = {0, 0};
  std::atomic<bool> shuttingDown{false};
  // Command thread only: the shutdown step has told the running jobs to stop, so the wind-down may begin.
  bool shutdownStepTaken = false;
  std::atomic<int32_t> liveWorkers{0};
  ACE_Manual_Event_T<ACE_Monotonic_Time_Policy> speedEvent;

  // Every handler ever installed (jobs keep references to theirs); the last one is current.
  mutable std::mutex handlerLock;
  std::vector<std::shared_ptr<EventsHandling::AbstractHandlerFactory>> handlers;

  // The command thread, the reactor thread and every worker's thread.
  ACE_Thread_Manager threads;
  std::unique_ptr<ACE_Reactor> reactor;
  ACE_thread_t commandThread{};
  ACE_thread_t reactorThread{};
  bool opened = false;
  // Signalled by svc as its first act: Open returns only once the command loop runs.
  ACE_Manual_Event_T<ACE_Monotonic_Time_Policy> startEvent;

  mutable std::mutex terminationLock;
  mutable std::condition_variable terminationChanged;
  bool terminated = false;
};

}  // namespace Manager
