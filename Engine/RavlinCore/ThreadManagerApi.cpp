/*
 * Turns the application's commands on jobs into state changes, queue moves and events. A command
 * that changes a job's run finds it in jobTable under managerLock, changes it there, and calls
 * SendEvents after that lock scope has closed. ResumeJob and RestartJob meet in ActivateJob, which
 * restarts an idle job at once, while a job with live workers is only marked and restarts when the
 * last of them ends. Stopping and deleting split the same way. The job and thread limits set here
 * are only stored, and the scheduling and growth passes act on them later.
 */
#include <algorithm>
#include <random>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/ThreadManager.h"

namespace Manager {

// Draws up to 100 random ids and returns the first one absent from jobTable, or throws. The id is
// not reserved: the lock ends with the call, so the caller must still check that its insert
// succeeded.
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
  // -1 marks "no replacement" in replacementId and ActivateJob, so it cannot also be a job's id.
  if (jobId == -1) KAVO_THROW_CORE(Exceptions::ERR_INVALID_JOB_ID);
  const JobPtr job = MakeJob(jobId, parameters);
  const auto id = static_cast<uint32_t>(jobId);
  {
    Lock lock(managerLock);
    // emplace leaves an existing entry untouched, so a duplicate id throws without disturbing the
    // job that holds it.
    if (!jobTable.emplace(id, job).second) KAVO_THROW_CORE(Exceptions::ERR_JOB_ID_EXISTS);
    try {
      // The state reported is the one the job landed in: JOB_STOPPED if it starts suspended,
      // JOB_QUEUED if another job is running or the start command could not be posted, otherwise
      // JOB_STARTING.
      const int32_t state = EnqueueOrStartJob(job);
      Queue([id, state](auto& h) { h.OnJobAdded(id, state); });
    } catch (...) {
      ForgetJob(job);
      throw;
    }
  }
  SendEvents();
}

// An unknown id throws when `resume` is true; otherwise ActivateJob finds nothing and the call
// does nothing.
void ThreadManager::ResumeJob(uint32_t jobId, bool resume) {
  if (ShuttingDown()) return;
  {
    Lock lock(managerLock);
    if (resume) {
      const JobPtr job = FindJob(jobId);
      if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
      job->SetSuspended(true);
      if (job->PendingActive()) {
        // A redirect of the last run made its copy the active one; the next run starts from `current`.
        DownloadEntity current = job->Current();
        // With this flag still set, EnqueueOrStartJob would put the job in JOB_STOPPED instead of
        // starting it.
        current.startSuspended = false;
        job->SetCurrent(current);
      }
    }
    if (ActivateJob(jobId, -1)) Queue([jobId](auto& h) { h.OnJobResumed(jobId, true); });
  }
  SendEvents();
}

void ThreadManager::StartJob(uint32_t jobId) {
  if (ShuttingDown()) return;
  {
    Lock lock(managerLock);
    if (const JobPtr job = FindJob(jobId)) StartJobLocked(job);
  }
  SendEvents();
}

// Runs with managerLock held by the caller: StartJob, or OnRetryTimer, which sets JOB_RESTART_DUE
// first. Jobs already queued, running or waiting for a retry are left alone.
void ThreadManager::StartJobLocked(const JobPtr& job) {
  const auto jobId = static_cast<uint32_t>(job->jobId);
  switch (job->State()) {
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
  // Errors of the last run would otherwise count against this one, and GrowthPass adds no
  // connection once they reach maxThreadErrors.
  job->threadErrorCount = 0;
  // One running job is enough to send this one to the queue, whatever maxActiveJobs says. With a
  // limit of 3 and one job running it is queued here, and Schedule then finds 1 < 3 and can start
  // it.
  if (!runningQueue.empty()) {
    // A job pushed back earlier takes one place in the waiting queue, anew.
    ChangeState(job, {.to = JOB_QUEUED, .waiting = Membership::ByPriority, .event = [jobId](auto& h) {
                        h.OnJobResumed(jobId, true);
                      }});
  } else {
    StartJobNow(job, false);
  }
}

// The new parameters travel in a temporary job under its own id; AdoptReplacement copies them into
// the real job and erases the temporary entry.
void ThreadManager::RestartJob(uint32_t jobId, const DownloadEntity& parameters) {
  if (ShuttingDown()) return;
  const uint32_t temporaryId = NewJobId();
  const JobPtr temporary = MakeJob(static_cast<int32_t>(temporaryId), parameters);
  {
    Lock lock(managerLock);
    // The id was drawn under an earlier lock, so another thread may have taken it since.
    if (!jobTable.emplace(temporaryId, temporary).second) KAVO_THROW_CORE(Exceptions::ERR_JOB_ID_EXISTS);
    bool activated;
    try {
      activated = ActivateJob(jobId, static_cast<int32_t>(temporaryId));
    } catch (...) {
      jobTable.erase(temporaryId);
      throw;
    }
    // Unless the job waits for its workers to take it over, nothing will: it must not hold an id.
    const JobPtr job = FindJob(jobId);
    // A false result has two meanings: the job still holds temporaryId and will adopt it when its
    // workers end, or nobody will use it.
    if (!activated && !(job && job->replacementId == static_cast<int32_t>(temporaryId))) {
      const auto found = jobTable.find(temporaryId);
      // The entry may be gone already: a starting job without workers completes its stop inside
      // ActivateJob and adopts the replacement there. Comparing the pointer makes sure only this
      // call's own job is erased.
      if (found != jobTable.end() && found->second == temporary) jobTable.erase(found);
    }
    if (activated) Queue([jobId](auto& h) { h.OnJobResumed(jobId, true); });
  }
  SendEvents();
}

// Returns true only if the job was reactivated within this call. False covers an unknown id, a
// restart left to StopWorkers, a replacement that has vanished, and states such as JOB_STOPPING
// that are not handled here.
bool ThreadManager::ActivateJob(uint32_t jobId, int32_t replacementId) {
  const JobPtr job = FindJob(jobId);
  if (!job) return false;
  switch (job->State()) {
    case JOB_STARTING:
    case JOB_RUNNING: {
      // A replacement waiting from an earlier restart is superseded by this one.
      const int32_t earlier = job->replacementId;
      // If 500 is waiting and 700 arrives, 500 is erased and 700 kept. A plain resume passes -1,
      // which also drops 500, so the job restarts with its own parameters.
      if (earlier != -1 && earlier != replacementId) jobTable.erase(static_cast<uint32_t>(earlier));
      // Must be set before StopWorkers, which completes the stop at once when there are no workers
      // and then reads this field.
      job->replacementId = replacementId;
      StopWorkers(job, {.to = JOB_RESTART_DUE});
      return false;
    }
    case JOB_QUEUED:
      ChangeState(job, {.to = JOB_RESTART_DUE});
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
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (!job) return;
    // A job pushed back by the scheduling pass also waits in the waiting queue, while its workers stop
    // and after: it must not come back by itself once the user stopped it.
    const Change stopped{
        .to = JOB_STOPPED, .running = Membership::Leave, .waiting = Membership::Leave, .event = [jobId](auto& h) {
          h.OnJobStopped(jobId, true);
        }};
    switch (job->State()) {
      case JOB_STARTING:
      case JOB_RUNNING:
        if (job->ThreadCount() > 0) {
          ChangeState(job, {.to = JOB_STOPPING, .waiting = Membership::Leave});
        } else if (InQueue(runningQueue, jobId)) {
          ChangeState(job, stopped);
        }
        break;
      case JOB_QUEUED:
        ChangeState(job, stopped);
        break;
      case JOB_RETRY_WAIT:
        CancelRetryTimer(job);
        ChangeState(job, stopped);
        break;
      case JOB_STOPPING:
        ChangeState(job, {.to = JOB_STOPPING, .waiting = Membership::Leave});
        break;
      case JOB_STOPPED:
        // A pushed-back job whose workers have ended is JOB_STOPPED yet still waiting, and
        // Schedule would queue it again.
        if (job->inWaitingQueue) ChangeState(job, stopped);
        break;
      default:
        break;
    }
  }
  SendEvents();
}

void ThreadManager::DeleteJob(uint32_t jobId, bool) {
  if (ShuttingDown()) return;
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (!job) return;
    bool workersEnding = false;
    switch (job->State()) {
      case JOB_STARTING:
      case JOB_RUNNING:
      case JOB_STOPPING:
      case JOB_DELETING:
      case JOB_RESTART_DUE:
        // Only a job in the running queue gets a CompleteStop that can finish the deletion; one
        // outside it must be forgotten now.
        workersEnding = InQueue(runningQueue, jobId);
        break;
      case JOB_RETRY_WAIT:
      case JOB_RESUMABLE_ERROR:
        CancelRetryTimer(job);
        break;
      default:
        break;
    }
    if (workersEnding) {
      // Removed once its workers have ended (at once when it has none).
      StopWorkers(job, {.to = JOB_DELETING});
    } else {
      ForgetJob(job, [jobId](auto& h) { h.OnJobDeleted(jobId, true); });
    }
  }
  SendEvents();
}

void ThreadManager::RemoveJob(uint32_t jobId) { DeleteJob(jobId, false); }

void ThreadManager::SetJobThreadLimit(uint32_t jobId, uint8_t count) {
  if (ShuttingDown()) return;
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
  // Zero leaves the limit unchanged, but an unknown id has already thrown by then.
  if (count == 0) return;
  DownloadEntity current = job->Current();
  current.threadsCount = count;
  job->SetCurrent(current);
}

// Smaller values rank higher: Schedule pushes back the jobs with the largest ones first.
void ThreadManager::SetJobPriority(uint32_t jobId, int32_t priority) {
  Lock lock(managerLock);
  if (const JobPtr job = FindJob(jobId)) job->SetCurrentPriority(priority);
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
  // Without this flag Schedule returns early unless a priority has changed, and the new limit
  // would go unnoticed. Lowering it from 4 to 2 with four jobs running pushes two back; a negative
  // limit counts as 0.
  scheduleDue = true;
  WakeForPass();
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

// Tells queue membership, not state: a pushed-back job answers true even while its workers are
// still stopping.
bool ThreadManager::IsJobWaiting(int32_t jobId) {
  Lock lock(managerLock);
  const JobPtr job = FindJob(static_cast<uint32_t>(jobId));
  return job && job->inWaitingQueue;
}

uint32_t ThreadManager::GetJobState(uint32_t jobId) {
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  return job ? static_cast<uint32_t>(job->State()) : UINT32_MAX;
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
  // Searches the running queue only, so a known job that is not running throws the same error as
  // an unknown one.
  const JobPtr job = FindInQueue(runningQueue, static_cast<uint32_t>(jobId));
  if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
  job->GetDownloadMap(map);
}

int32_t ThreadManager::GetJobPriority(uint32_t jobId) {
  Lock lock(managerLock);
  const JobPtr job = FindJob(jobId);
  if (!job) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_JOB_ID);
  return job->CurrentPriority();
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
  {
    Lock lock(managerLock);
    const JobPtr job = FindJob(jobId);
    if (job && InQueue(runningQueue, jobId)) ChangeState(job, {.to = JOB_COMPLETED});
  }
  SendEvents();
}

// The result is true in every case, so it does not tell whether a retry was set.
bool ThreadManager::ScheduleRetryById(uint32_t jobId, int32_t seconds) {
  if (ShuttingDown()) return true;
  {
    Lock lock(managerLock);
    // A job that runs or waits for a slot has a run ahead of it already: a retry would take it out of
    // the queues with its workers still running.
    const JobPtr job = FindJob(jobId);
    if (job && !InQueue(runningQueue, jobId) && !job->inWaitingQueue) ScheduleRetry(job, seconds);
  }
  SendEvents();
  return true;
}

bool ThreadManager::Ping() { return true; }

}  // namespace Manager
