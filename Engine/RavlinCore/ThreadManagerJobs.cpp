#include <algorithm>
#include <cerrno>
#include <future>
#include <iterator>
#include <utility>

#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/GenericThread.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/ThreadManager.h"
#include "RavlinCore/WorkerFactory.h"
#include "RavlinCore/WorkerResult.h"

namespace Manager {

namespace {

// What a worker's thread runs with; the job is held too, so it outlives every worker of it.
struct WorkerStart {
  std::shared_ptr<Threads::GenericThread> worker;
  std::shared_ptr<JobContext> job;
  Threads::WorkerRole role;
  // Ready once the events queued before the worker have gone out (or the manager has let it go).
  std::future<void> released;
  const std::function<void(Threads::WorkerRole role, uint32_t jobId)>& held;
};

ACE_THR_FUNC_RETURN WorkerThreadEntry(void* argument) {
  const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
  if (start->held) start->held(start->role, static_cast<uint32_t>(start->job->jobId));
  start->released.wait();
  start->worker->ThreadBody();
  return 0;
}

// States in which the job's workers were told to end and the job waits for the last of them.
bool BeingStopped(JobState state) { return state == JOB_STOPPING || state == JOB_DELETING || state == JOB_RESTART_DUE; }

}  // namespace

// The job table.

ThreadManager::JobPtr ThreadManager::FindJob(uint32_t jobId) const {
  const auto found = jobTable.find(jobId);
  return found == jobTable.end() ? nullptr : found->second;
}

void ThreadManager::ForgetJob(const JobPtr& job, Event event) {
  const auto found = jobTable.find(static_cast<uint32_t>(job->jobId));
  if (found != jobTable.end() && found->second == job) jobTable.erase(found);
  ChangeState(job, {.to = JOB_DELETING, .running = Membership::Leave, .event = std::move(event)});
}

ThreadManager::JobPtr ThreadManager::MakeJob(int32_t jobId, const DownloadEntity& parameters) {
  return std::make_shared<JobContext>(jobId, speedEvent, *Handler(), parameters);
}

// Starting.

int32_t ThreadManager::EnqueueOrStartJob(const JobPtr& job) {
  job->queuedTime = JobContext::Clock::now();
  if (job->Current().startSuspended) {
    ChangeState(job, {.to = JOB_STOPPED, .running = Membership::Leave, .waiting = Membership::Leave});
  } else if (!runningQueue.empty()) {
    ChangeState(job, {.to = JOB_QUEUED, .waiting = Membership::ByPriority});
  } else {
    StartJobNow(job, false);
  }
  return job->State();
}

bool ThreadManager::StartJobNow(const JobPtr& job, bool resumed) {
  if (effectivePool != 0) job->SplitSpeedLimit(1);
  ChangeState(job, {.to = JOB_STARTING});
  if (PostCommandNow({COMMAND_START_JOB, job->jobId, resumed ? 1 : 0, 0}) == 0) return true;
  // No start will come for it: it gives its slot back and waits for a later scheduling pass.
  ChangeState(job, {.to = JOB_QUEUED});
  return false;
}

bool ThreadManager::StartJobThreads(uint32_t jobId) {
  const JobPtr job = FindInQueue(runningQueue, jobId);
  if (!job || job->State() != JOB_STARTING) return false;
  try {
    if (job->Resumable()) {
      SpawnWorker(job, Threads::WorkerRole::Resumed);
    } else {
      SpawnWorker(job, Threads::WorkerRole::Parent);
    }
  } catch (...) {
    ChangeState(job, {.to = JOB_FAILED});
    throw;
  }
  ChangeState(job, {.to = JOB_RUNNING});
  job->runBytes = 0;
  job->runStart = JobContext::Clock::now();
  return true;
}

int32_t ThreadManager::SpawnWorker(const JobPtr& job, Threads::WorkerRole role) {
  if (role == Threads::WorkerRole::Parent) job->downloaded = 0;
  // Parent and resumed workers begin from the application's parameters; a child follows the run.
  if (role != Threads::WorkerRole::Child) job->SetPendingActive(false);
  const DownloadEntity parameters = job->ActiveParameters();
  const bool secure =
      parameters.protocol == PROTOCOL_HTTPS || (parameters.protocol == PROTOCOL_FTP && parameters.isSecureFtp);
  const std::shared_ptr<Threads::GenericThread> worker =
      factory->MakeWorker(role, ProtocolOf(parameters.protocol), secure, *this, *job);
  if (!worker) KAVO_THROW_CORE(Exceptions::ERR_UNSUPPORTED_PROTOCOL);
  job->AddThread(worker);
  // Until the new connection is set up the job gets no further one, however soon the loop turns again.
  job->SetGrowthAllowed(false);
  if (globalDownloadLimit > 0 || job->downloadLimit > 0) {
    // This period's budget of a limited job is handed out already: the new connection waits for its
    // share at the next balancing pass rather than adding to it.
    worker->GrantBudget(0);
  }
  auto release = std::make_shared<std::promise<void>>();
  auto* start = new WorkerStart{worker, job, role, release->get_future(), options.workerHeld};
  ACE_thread_t thread{};
  const std::function<int()> spawn = [&] {
    return threads.spawn(WorkerThreadEntry, start, THR_NEW_LWP | THR_JOINABLE, &thread, nullptr,
                         ACE_DEFAULT_THREAD_PRIORITY, job->jobId, nullptr, options.workerStackSize);
  };
  if ((options.startWorkerThread ? options.startWorkerThread(role, spawn) : spawn()) == -1) {
    const int error = errno;
    delete start;
    // Registered without a thread it would never end, and its job with it.
    job->RemoveThread(worker->ThreadNumber());
    KAVO_THROW_RUNTIME(error, "worker thread");
  }
  heldWorkers.push_back(std::move(release));
  ++liveWorkers;
  workerThreads[{static_cast<uint32_t>(job->jobId), worker->ThreadNumber()}] = thread;
  return worker->ThreadNumber();
}

void ThreadManager::JoinWorker(uint32_t jobId, int32_t worker) {
  ACE_thread_t thread{};
  {
    Lock lock(managerLock);
    const auto found = workerThreads.find({jobId, worker});
    if (found == workerThreads.end()) return;
    thread = found->second;
    workerThreads.erase(found);
  }
  // The result is the thread's last act, so this returns at once.
  threads.join(thread);
}

// The passes of the command loop.

void ThreadManager::GrowthPass() {
  const int32_t maxThreadErrors = EngineSettings::Instance()->Snapshot()->maxThreadErrors;
  {
    Lock lock(managerLock);
    for (const JobPtr& job : runningQueue) {
      const auto jobId = static_cast<uint32_t>(job->jobId);
      const int32_t toAdd = job->ThreadsToAdd();
      if (toAdd < 0) {
        job->StopThreads(-toAdd);
        continue;
      }
      // A job at its connection limit simply gets nothing this turn.
      if (toAdd == 0 || job->ThreadCount() >= job->Current().threadsCount) continue;
      // A starting job gets its first worker before any further one.
      if (job->State() != JOB_RUNNING || !job->Resumable() || !job->GrowthAllowed() ||
          job->threadErrorCount >= maxThreadErrors) {
        continue;
      }
      try {
        const int32_t worker = SpawnWorker(job, Threads::WorkerRole::Child);
        Queue([jobId, worker](auto& h) { h.OnStartChildThread(jobId, worker); });
      } catch (const std::exception&) {
        Queue([jobId](auto& h) { h.OnSpawnThreadFail(jobId, 2, 0); });
      }
    }
  }
  SendEvents();
}

void ThreadManager::Schedule() {
  // With many jobs waiting a pass may read every one of them (out of priority order, or ending their last run): the
  // engine would spend that on every turn.
  const uint64_t priorityChanges = JobContext::PriorityChanges();
  if (!scheduleDue && priorityChanges == scheduledAt) return;
  scheduleDue = false;
  scheduledAt = priorityChanges;
  const size_t limit = static_cast<size_t>(std::max(0, maxActiveJobs));
  // Fill: the first waiting jobs take the free slots. A job still ending its previous run in the
  // running queue waits until it has left it, so it never runs twice at once.
  while (runningQueue.size() < limit) {
    const auto next = std::find_if(waitingQueue.begin(), waitingQueue.end(), [this](const JobPtr& job) {
      return !InQueue(runningQueue, static_cast<uint32_t>(job->jobId));
    });
    if (next == waitingQueue.end()) break;
    const JobPtr job = *next;  // the start takes it out of the waiting queue
    if (!StartJobNow(job, false)) break;
  }

  // Trim: a lowered limit pushes back the jobs with the largest priority values.
  if (runningQueue.size() > limit) {
    std::stable_sort(runningQueue.begin(), runningQueue.end(),
                     [](const JobPtr& a, const JobPtr& b) { return PriorityOf(a) > PriorityOf(b); });
    const std::vector<JobPtr> excess(runningQueue.begin(),
                                     runningQueue.begin() + (runningQueue.size() - limit));
    for (const JobPtr& job : excess) {
      // A job already ending (stopping, deleting, restarting) frees its slot anyway.
      if (job->State() != JOB_STARTING && job->State() != JOB_RUNNING) continue;
      StopWorkers(job, {.to = JOB_STOPPING, .waiting = Membership::AtEnd});
    }
    std::stable_sort(waitingQueue.begin(), waitingQueue.end(), PriorityOrder{});
    waitingInOrder = true;
    waitingInOrderAt = JobContext::PriorityChanges();
  }

  // Reorder: a waiting job of higher priority pushes a running one of lower priority out. In the running jobs
  // followed by the waiting ones, put in priority order (equal values keeping their places), a running job past
  // the first `limit` goes back to wait. What comes before it is counted rather than sorted: the running jobs of
  // a smaller value or of the same one ahead of it, and the waiting jobs of a smaller value.
  for (const JobPtr& job : std::exchange(stoppedWhileWaiting, {}))
    if (job->State() == JOB_STOPPED && job->inWaitingQueue) ChangeState(job, {.to = JOB_QUEUED});
  std::vector<JobPtr> pushedBack;
  for (auto running = runningQueue.begin(); running != runningQueue.end(); ++running) {
    if ((*running)->State() != JOB_RUNNING || !FindJob(static_cast<uint32_t>((*running)->jobId))) continue;
    const int32_t priority = PriorityOf(*running);
    size_t ahead = size_t(std::count_if(runningQueue.begin(), running,
                                        [priority](const JobPtr& other) { return PriorityOf(other) <= priority; }) +
                          std::count_if(std::next(running), runningQueue.end(),
                                        [priority](const JobPtr& other) { return PriorityOf(other) < priority; }));
    if (ahead < limit) ahead += WaitingAhead(priority, limit - ahead);
    if (ahead >= limit) pushedBack.push_back(*running);
  }
  // In that order they go back, and join the end of the waiting queue.
  std::stable_sort(pushedBack.begin(), pushedBack.end(), PriorityOrder{});
  for (const JobPtr& job : pushedBack) StopWorkers(job, {.to = JOB_STOPPING, .waiting = Membership::AtEnd});
}

// Ending a run.

void ThreadManager::WindDown(const JobPtr& job) {
  Queue([record = TakeProgress(job)](auto& h) { SendProgress(h, record); });
  job->RestartThreadNumbering();
  job->AccumulateActiveTime();
  // The run is counted: a second wind-down must not count it again.
  job->runStart.reset();
  job->ReleaseFile();
}

void ThreadManager::StopWorkers(const JobPtr& job, Change change) {
  ChangeState(job, std::move(change));
  // Without a worker no result will come to finish the change: finish it now.
  if (job->ThreadCount() == 0 && InQueue(runningQueue, static_cast<uint32_t>(job->jobId))) CompleteStop(job);
}

void ThreadManager::CompleteStop(const JobPtr& job) {
  const auto jobId = static_cast<uint32_t>(job->jobId);
  const Event stopped = [jobId](auto& h) { h.OnJobStopped(jobId, true); };
  const Event noChange = [jobId](auto& h) { h.OnJobNoChange(jobId); };
  WindDown(job);
  switch (job->State()) {
    case JOB_STOPPING:
      // Stopped by the shutdown, the job is left as it was for the next start: whether its last result came
      // before or after the wind-down turn must not change what the application is told.
      ChangeState(job, {.to = JOB_STOPPED, .running = Membership::Leave, .event = ShuttingDown() ? noChange : stopped});
      break;
    case JOB_DELETING:
      ForgetJob(job, [jobId](auto& h) { h.OnJobDeleted(jobId, true); });
      break;
    case JOB_RESTART_DUE:
      ChangeState(job, {.to = JOB_RESTART_DUE, .running = Membership::Leave});
      Queue(ReactivateJob(job, job->replacementId) ? noChange : stopped);
      break;
    case JOB_STARTING:
    case JOB_RUNNING:
      // Its last worker stopped by itself: the job would hold its slot for good.
      ChangeState(job, {.to = JOB_STOPPED, .running = Membership::Leave, .event = stopped});
      break;
    default:
      // It runs no more: the slot goes to the waiting jobs (this one included when it waits there).
      ChangeState(job, {.to = job->State(), .running = Membership::Leave, .event = noChange});
      break;
  }
}

// Worker results.

void ThreadManager::OnThreadFinished(int32_t status, uint32_t jobId, int32_t worker) {
  JoinWorker(jobId, worker);
  switch (Threads::ClassifyResult(status)) {
    case Threads::ResultClass::Success:
      OnThreadSucceeded(status, jobId, worker);
      break;
    case Threads::ResultClass::Stopped:
      OnThreadStopped(status, jobId, worker);
      break;
    case Threads::ResultClass::ProtocolChanged:
      OnProtocolChanged(status, jobId, worker);
      break;
    case Threads::ResultClass::Resumable:
      OnThreadResumableError(status, jobId, worker);
      break;
    case Threads::ResultClass::Critical:
      OnThreadCriticalError(status, jobId, worker);
      break;
  }
}

void ThreadManager::UnregisterWorker(const JobPtr& job, int32_t worker, bool failed) {
  try {
    job->RemoveThread(worker);
  } catch (const Exceptions::CoreException&) {
    return;
  }
  --liveWorkers;
  if (failed) ++job->threadErrorCount;
  const auto jobId = static_cast<uint32_t>(job->jobId);
  Queue([jobId, worker, failed](auto& h) { h.OnThreadSuccess(jobId, worker, !failed); });
}

void ThreadManager::OnThreadSucceeded(int32_t status, uint32_t jobId, int32_t worker) {
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (!job) return;
    UnregisterWorker(job, worker, false);
    if (job->ThreadCount() > 0) {
      job->threadErrorCount = 0;
    } else if (job->State() == JOB_DELETING || job->State() == JOB_RESTART_DUE) {
      // A delete or restart the user asked for wins over the end of the run.
      CompleteStop(job);
    } else if (job->FreeSegmentCount() == 0) {
      WindDown(job);
      const EventsHandling::JobCompletionInfo info{
          std::chrono::duration_cast<std::chrono::seconds>(job->activeTime).count(), job->ExpectedSize(),
          job->Downloaded()};
      ChangeState(job, {.to = JOB_COMPLETED, .event = [jobId, info](auto& h) { h.OnJobCompleted(jobId, info); }});
    } else if (job->State() == JOB_STOPPING) {
      CompleteStop(job);
    } else if (!job->Resumable()) {
      // Free ranges remain that no further connection can take: without this the job would hold its
      // slot for good. It fails as a connection would, and its next run starts again from 0.
      if (LastWorkerFailed(job, worker, status)) {
        ScheduleRetry(job, EngineSettings::Instance()->Snapshot()->retryDelaySeconds);
      }
    } else {
      // The growth pass gives it a new connection.
      job->threadErrorCount = 0;
    }
  }
  SendEvents();
}

void ThreadManager::OnThreadStopped(int32_t, uint32_t jobId, int32_t worker) {
  {
    Lock lock(managerLock);
    JobPtr job = FindInQueue(runningQueue, jobId);
    if (!job) job = FindJob(jobId);
    if (!job) return;
    UnregisterWorker(job, worker, false);
    if (job->ThreadCount() == 0 && InQueue(runningQueue, jobId)) {
      CompleteStop(job);
    } else {
      Queue([jobId](auto& h) { h.OnJobNoChange(jobId); });
    }
  }
  SendEvents();
}

void ThreadManager::OnProtocolChanged(int32_t, uint32_t jobId, int32_t worker) {
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (!job) return;
    UnregisterWorker(job, worker, false);
    WindDown(job);
    if (BeingStopped(job->State())) {
      // The user's stop, delete or restart came while the worker followed the redirect: it wins.
      if (job->ThreadCount() == 0 && InQueue(runningQueue, jobId)) CompleteStop(job);
    } else if (InQueue(runningQueue, jobId)) {
      // The run starts again with the parameters the redirect left in the job.
      ChangeState(job, {.to = JOB_STARTING});
      try {
        StartJobThreads(jobId);
      } catch (const std::exception&) {
        // Reported as any failed first worker, or the job would be left failed without a word.
        Queue([jobId](auto& h) { h.OnSpawnThreadFail(jobId, 1, 0); });
      }
    }
  }
  SendEvents();
}

void ThreadManager::OnThreadResumableError(int32_t status, uint32_t jobId, int32_t worker) {
  {
    Lock lock(managerLock);
    JobPtr job = FindInQueue(runningQueue, jobId);
    if (!job) job = FindJob(jobId);
    if (!job) return;
    UnregisterWorker(job, worker, true);
    if (job->ThreadCount() == 0) {
      // A job the user stopped, deleted or restarted ends as asked, not retried.
      if (BeingStopped(job->State())) {
        CompleteStop(job);
      } else if (LastWorkerFailed(job, worker, status)) {
        ScheduleRetry(job, EngineSettings::Instance()->Snapshot()->retryDelaySeconds);
      }
    }
  }
  SendEvents();
}

bool ThreadManager::LastWorkerFailed(const JobPtr& job, int32_t worker, int32_t status) {
  const auto jobId = static_cast<uint32_t>(job->jobId);
  WindDown(job);
  ++job->retryCount;
  if (job->retryCount < EngineSettings::Instance()->Snapshot()->errorRetryCount) {
    ChangeState(job, {.to = JOB_RESUMABLE_ERROR,
                      .event = [jobId, worker, status](auto& h) { h.OnThreadResumableError(jobId, worker, status); }});
    return true;
  }
  const int32_t errorCode = job->LastErrorCode();
  ChangeState(job, {.to = JOB_TOO_MANY_ERRORS, .event = [jobId, worker, status, errorCode](auto& h) {
                      h.OnThreadCriticalError(jobId, worker, status, errorCode);
                    }});
  return false;
}

void ThreadManager::OnThreadCriticalError(int32_t status, uint32_t jobId, int32_t worker) {
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (!job) return;
    const JobState before = job->State();
    UnregisterWorker(job, worker, true);
    if (job->ThreadCount() == 0) {
      if (BeingStopped(before)) {
        // Stopping, deleting or restarting: the job ends as the user asked, and says so (a job with
        // the id of one deleted earlier is a new job, whose end the application waits for).
        CompleteStop(job);
      } else {
        WindDown(job);
        const int32_t errorCode = job->LastErrorCode();
        ChangeState(job, {.to = JOB_FAILED, .event = [jobId, worker, status, errorCode](auto& h) {
                            h.OnThreadCriticalError(jobId, worker, status, errorCode);
                          }});
      }
    }
  }
  SendEvents();
}

// Retries and reactivation.

void ThreadManager::ScheduleRetry(const JobPtr& job, int32_t delaySeconds) {
  TimerRef timer;
  {
    Lock lock(managerLock);
    ChangeState(job, {.to = JOB_RETRY_WAIT});
    // A retry asked for again replaces the one waiting.
    CancelRetryTimer(job);
    const auto jobId = static_cast<uint32_t>(job->jobId);
    auto retry = std::make_shared<TimerJobInvokationHandler>(
        reactor.get(), delaySeconds, [this](uint32_t jobId) { OnRetryTimer(jobId); }, jobId);
    retryTimers.emplace(jobId, retry);
    timer = std::move(retry);
  }
  timer->Schedule();
}

void ThreadManager::OnRetryTimer(uint32_t jobId) {
  if (ShuttingDown()) return;
  // The timers spent before this one are let go here too, on the reactor's thread, where none of them can be
  // firing now: with every job waiting for a retry no progress pass runs to let them go.
  std::vector<TimerRef> spent;
  {
    Lock lock(managerLock);
    spent.swap(spentTimers);
    // The job's timer is spent once it has fired; a newer one (a retry asked for meanwhile) stays.
    const auto found = retryTimers.find(jobId);
    if (found != retryTimers.end() && found->second->Fired()) {
      spentTimers.push_back(found->second);
      retryTimers.erase(found);
    }
    const JobPtr job = FindJob(jobId);
    // A stop or delete that raced with the timer has the last word.
    if (!job || job->State() != JOB_RETRY_WAIT) return;
    ChangeState(job, {.to = JOB_RESTART_DUE});
    StartJobLocked(job);
  }
  SendEvents();
}

void ThreadManager::CancelRetryTimer(const JobPtr& job) {
  const auto found = retryTimers.find(static_cast<uint32_t>(job->jobId));
  if (found == retryTimers.end()) return;
  found->second->Cancel();
  // The reactor may be firing it right now: let go on its thread.
  spentTimers.push_back(found->second);
  retryTimers.erase(found);
}

bool ThreadManager::ReactivateJob(const JobPtr& job, int32_t replacementId) {
  job->ResetRunData();
  if (replacementId != -1 && !AdoptReplacement(job, replacementId)) return false;
  // It is queued afresh: an earlier place in the waiting queue (after a push-back) is given up.
  EnqueueOrStartJob(job);
  return true;
}

bool ThreadManager::AdoptReplacement(const JobPtr& job, int32_t replacementId) {
  job->replacementId = -1;
  const auto found = jobTable.find(static_cast<uint32_t>(replacementId));
  if (found == jobTable.end()) {
    ChangeState(job, {.to = JOB_STOPPED});
    return false;
  }
  job->SetCurrent(found->second->Current());
  jobTable.erase(found);
  return true;
}

}  // namespace Manager
