#include <algorithm>
#include <random>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/ThreadManager.h"

namespace Manager {

// The events of these operations are sent while the manager lock is held, so that each comes before
// anything the engine's threads then report for the job (its start, its end). The handler only hands
// events on and never calls back.

uint32_t ThreadManager::NewJobId() {
  Lock lock(managerLock);
  std::uniform_int_distribution<uint32_t> draw(1, 100000000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint32_t jobId = draw(random);
    if (!jobTable.contains(jobId)) return jobId;
  }
  KAVO_THROW_CORE(Exceptions::ERR_NO_FREE_JOB_ID);
}

void ThreadManager::AddJob(int32_t jobId, const DownloadEntity& parameters) {
  if (ShuttingDown()) return;
  if (parameters.protocol == PROTOCOL_UNKNOWN) KAVO_THROW_CORE(Exceptions::ERR_UNSUPPORTED_PROTOCOL);
  if (jobId == -1) KAVO_THROW_CORE(Exceptions::ERR_INVALID_JOB_ID);
  const JobPtr job = MakeJob(jobId, parameters);
  const auto id = static_cast<uint32_t>(jobId);
  int32_t state;
  {
    Lock lock(managerLock);
    if (!jobTable.emplace(id, job).second) KAVO_THROW_CORE(Exceptions::ERR_JOB_ID_EXISTS);
    try {
      state = EnqueueOrStartJob(job);
    } catch (...) {
      ForgetJob(job);
      throw;
    }
    Handler()->OnJobAdded(id, state);
  }
}

void ThreadManager::ResumeJob(uint32_t jobId, bool resume) {
  if (ShuttingDown()) return;
  Events events;
  bool activated;
  {
    Lock lock(managerLock);
    if (resume) {
      const JobPtr job = FindJob(jobId);
      if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
      job->SetSuspended(true);
      if (job->PendingActive()) {
        // A redirect of the last run made its copy the active one; the next run starts from `current`.
        DownloadEntity current = job->Current();
        current.startSuspended = false;
        job->SetCurrent(current);
      }
    }
    activated = ActivateJob(jobId, -1, events);
    Send(events);
    if (activated) Handler()->OnJobResumed(jobId, true);
  }
}

void ThreadManager::StartJob(uint32_t jobId) {
  if (ShuttingDown()) return;
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (job) StartJobLocked(job);
}

void ThreadManager::StartJobLocked(const JobPtr& job) {
  const auto jobId = static_cast<uint32_t>(job->jobId);
  switch (job->state) {
    case JOB_STOPPED:
    case JOB_FAILED:
    case JOB_COMPLETED:
    case JOB_RESUMABLE_ERROR:
    case JOB_TOO_MANY_ERRORS:
      break;
    case JOB_RESTART_DUE:
      // Only a job whose run has ended: one still stopping its workers restarts by itself.
      if (InQueue(runningQueue, jobId)) return;
      break;
    default:
      return;
  }
  job->threadErrorCount = 0;
  // A job pushed back earlier keeps one place in the waiting queue.
  RemoveFromQueue(jobId, waitingQueue, job->state);
  if (!runningQueue.empty()) {
    InsertByPriority(waitingQueue, job);
    job->state = JOB_QUEUED;
    Handler()->OnJobResumed(jobId, true);
  } else {
    runningQueue.push_back(job);
    StartJobNow(job, false);
  }
}

void ThreadManager::RestartJob(uint32_t jobId, const DownloadEntity& parameters) {
  if (ShuttingDown()) return;
  const uint32_t temporaryId = NewJobId();
  const JobPtr temporary = MakeJob(static_cast<int32_t>(temporaryId), parameters);
  Events events;
  bool activated;
  {
    Lock lock(managerLock);
    if (!jobTable.emplace(temporaryId, temporary).second) KAVO_THROW_CORE(Exceptions::ERR_JOB_ID_EXISTS);
    try {
      activated = ActivateJob(jobId, static_cast<int32_t>(temporaryId), events);
    } catch (...) {
      jobTable.erase(temporaryId);
      throw;
    }
    // Unless the job waits for its workers to take it over, nothing will: it must not hold an id.
    const JobPtr job = FindJob(jobId);
    if (!activated && !(job && job->replacementId == static_cast<int32_t>(temporaryId))) {
      const auto found = jobTable.find(temporaryId);
      if (found != jobTable.end() && found->second == temporary) jobTable.erase(found);
    }
    Send(events);
    if (activated) Handler()->OnJobResumed(jobId, true);
  }
}

bool ThreadManager::ActivateJob(uint32_t jobId, int32_t replacementId, Events& events) {
  const JobPtr job = FindJob(jobId);
  if (!job) return false;
  switch (job->state) {
    case JOB_STARTING:
    case JOB_RUNNING: {
      // A replacement waiting from an earlier restart is superseded by this one.
      const int32_t earlier = job->replacementId;
      if (earlier != -1 && earlier != replacementId) jobTable.erase(static_cast<uint32_t>(earlier));
      job->replacementId = replacementId;
      StopWorkers(job, JOB_RESTART_DUE, events);
      return false;
    }
    case JOB_QUEUED:
      RemoveFromQueue(jobId, waitingQueue, JOB_RESTART_DUE);
      return ReactivateJob(job, replacementId);
    case JOB_STOPPED:
    case JOB_FAILED:
    case JOB_COMPLETED:
    case JOB_RESUMABLE_ERROR:
    case JOB_TOO_MANY_ERRORS:
      return ReactivateJob(job, replacementId);
    case JOB_RETRY_WAIT:
      CancelRetryTimer(job);
      return ReactivateJob(job, replacementId);
    default:
      return false;
  }
}

void ThreadManager::StopJob(uint32_t jobId) {
  if (ShuttingDown()) return;
  bool stopped = false;
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (!job) return;
    switch (job->state) {
      case JOB_STARTING:
      case JOB_RUNNING:
        if (job->ThreadCount() > 0) {
          job->SetState(JOB_STOPPING);
        } else {
          stopped = RemoveFromQueue(jobId, runningQueue, JOB_STOPPED);
        }
        break;
      case JOB_QUEUED:
        stopped = RemoveFromQueue(jobId, waitingQueue, JOB_STOPPED);
        break;
      case JOB_RETRY_WAIT:
        CancelRetryTimer(job);
        job->state = JOB_STOPPED;
        stopped = true;
        break;
      default:
        break;
    }
    // A job pushed back by the scheduling pass also waits in the waiting queue, while its workers stop
    // and after: it must not come back by itself once the user stopped it.
    if (job->state == JOB_STOPPING) {
      RemoveFromQueue(jobId, waitingQueue, JOB_STOPPING);
    } else if (job->state == JOB_STOPPED && RemoveFromQueue(jobId, waitingQueue, JOB_STOPPED)) {
      stopped = true;
    }
  }
  if (stopped) Handler()->OnJobStopped(jobId, true);
}

void ThreadManager::DeleteJob(uint32_t jobId, bool) {
  if (ShuttingDown()) return;
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (!job) return;
  Events events;
  switch (job->state) {
    case JOB_STARTING:
    case JOB_RUNNING:
    case JOB_STOPPING:
    case JOB_DELETING:
    case JOB_RESTART_DUE:
      if (InQueue(runningQueue, jobId)) {
        // Removed once its workers have ended (at once when it has none).
        StopWorkers(job, JOB_DELETING, events);
        RemoveFromQueue(jobId, waitingQueue, JOB_DELETING);
        // Sent under the lock, as the immediate cases below.
        Send(events);
        return;
      }
      break;
    case JOB_RETRY_WAIT:
    case JOB_RESUMABLE_ERROR:
      CancelRetryTimer(job);
      break;
    default:
      break;
  }
  ForgetJob(job);
  Handler()->OnJobDeleted(jobId, true);
}

void ThreadManager::RemoveJob(uint32_t jobId) { DeleteJob(jobId, false); }

void ThreadManager::SetJobThreadLimit(uint32_t jobId, uint8_t count) {
  if (ShuttingDown()) return;
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
  if (count == 0) return;
  DownloadEntity current = job->Current();
  current.threadsCount = count;
  job->SetCurrent(current);
}

void ThreadManager::SetJobPriority(uint32_t jobId, int32_t priority) {
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (!job) return;
  DownloadEntity current = job->Current();
  current.priority = priority;
  job->SetCurrent(current);
}

void ThreadManager::UpdateJobPriority(uint32_t jobId, int32_t priority) { SetJobPriority(jobId, priority); }

void ThreadManager::SetJobDownloadLimit(uint32_t jobId, int32_t bytesPerSecond) {
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) job->SetDownloadLimit(bytesPerSecond);
}

void ThreadManager::SetJobUploadLimit(uint32_t jobId, int32_t bytesPerSecond) {
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) job->SetUploadLimit(bytesPerSecond);
}

bool ThreadManager::SetGlobalSpeedLimits(int32_t download, int32_t upload) {
  globalDownloadLimit = download;
  globalUploadLimit = upload;
  return true;
}

void ThreadManager::SetMaxActiveJobs(int32_t downloads, int32_t) {
  Lock lock(managerLock);
  maxActiveJobs = downloads;
}

void ThreadManager::SetProgressInterval(int32_t) {}

void ThreadManager::SetJobScheduleMode(uint32_t jobId, int32_t mode) {
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) job->SetScheduleMode(mode);
}

void ThreadManager::SetRedirectCookies(uint32_t jobId, const std::vector<std::string>& cookies) {
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) job->SetRedirectCookies(cookies);
}

bool ThreadManager::IsJobWaiting(int32_t jobId) {
  Lock lock(managerLock);
  return InQueue(waitingQueue, static_cast<uint32_t>(jobId));
}

uint32_t ThreadManager::GetJobState(uint32_t jobId) {
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  return job ? static_cast<uint32_t>(job->state.load()) : UINT32_MAX;
}

bool ThreadManager::IsUnknownJob(uint32_t jobId) {
  Lock lock(managerLock);
  return !jobTable.contains(jobId);
}

int64_t ThreadManager::ActiveJobCount(int64_t& out) {
  Lock lock(managerLock);
  out = 0;
  return static_cast<int64_t>(runningQueue.size());
}

void ThreadManager::GetJobDownloadMap(int32_t jobId, std::vector<DownloadNode>& map) {
  Lock lock(managerLock);
  const JobPtr job = FindInQueue(runningQueue, static_cast<uint32_t>(jobId));
  if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
  job->GetDownloadMap(map);
}

int32_t ThreadManager::GetJobPriority(uint32_t jobId) {
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
  return job->Current().priority;
}

void ThreadManager::SetJobScheduledFlag(uint32_t jobId, uint8_t flag) {
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) {
    job->UpdateActiveParameters([flag](DownloadEntity& parameters) { parameters.isScheduled = flag != 0; });
  }
}

void ThreadManager::SetGlobalUploadLimits(int32_t first, int32_t second) {
  globalUploadLimits[0] = first;
  globalUploadLimits[1] = second;
}

void ThreadManager::MarkJobCompleted(uint32_t jobId) {
  Lock lock(managerLock);
  if (FindJob(jobId)) RemoveFromQueue(jobId, runningQueue, JOB_COMPLETED);
}

bool ThreadManager::ScheduleRetryById(uint32_t jobId, int32_t seconds) {
  if (ShuttingDown()) return true;
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) ScheduleRetry(job, seconds);
  return true;
}

bool ThreadManager::Ping() { return true; }

}  // namespace Manager
