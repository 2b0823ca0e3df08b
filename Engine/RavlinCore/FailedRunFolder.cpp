/*
 * Stands in front of another handler and holds back a job's run until it is clear whether it
 * failed early. OnStartParentThread opens the hold; log lines, the worker's end and a few progress
 * reports collect in it. An error or a stop after that end turns the hold into one OnRunFailed
 * call, while any other event of the job first replays what was held and is then passed on. The
 * same lock covers the held runs and the calls to inner, except for the two questions, so a replay
 * and the event that caused it reach inner without another event between them.
 */
#include "RavlinCore/FailedRunFolder.h"

#include <utility>

namespace EventsHandling {

// Unfolds the report in a fixed order: start, log lines, worker end, progress, outcome. Stopped is
// tested before critical, since a stopped run leaves critical false and would otherwise be
// reported as waiting for a retry.
void AbstractHandlerFactory::OnRunFailed(uint32_t job, const FailedRun& run) {
  OnStartParentThread(job);
  for (const FailedRun::Line& line : run.lines) OnProtocolLogMsg(job, line.worker, line.code, line.text, 0);
  OnThreadSuccess(job, run.worker, run.succeeded);
  if (run.progress) {
    const FailedRun::Progress& p = *run.progress;
    OnUpdateJobProgress(job, p.rest, p.loaded, p.entries, p.map, p.speed);
  }
  if (run.stopped) {
    OnJobStopped(job, true);
  } else if (run.critical) {
    OnThreadCriticalError(job, run.worker, run.status, run.errcode);
  } else {
    OnThreadResumableError(job, run.worker, run.status);
  }
}

FailedRunFolder::FailedRunFolder(std::shared_ptr<AbstractHandlerFactory> inner) : inner(std::move(inner)) {}

// Call with the lock held. The pointer is good only until Release or Take erases the entry.
FailedRunFolder::HeldRun* FailedRunFolder::Held(uint32_t job) {
  const auto found = held.find(job);
  return found == held.end() ? nullptr : &found->second;
}

// Ends a hold by replaying it to inner; a job without one is left alone. The caller holds the
// lock. After this the job's events pass straight through until the next OnStartParentThread.
void FailedRunFolder::Release(uint32_t job) {
  const auto found = held.find(job);
  if (found == held.end()) return;
  // The entry is moved out and erased before inner is called, so an exception from inner cannot
  // leave a half-replayed run to be sent again.
  const HeldRun was = std::move(found->second);
  held.erase(found);
  inner->OnStartParentThread(job);
  for (const FailedRun::Line& line : was.run.lines) inner->OnProtocolLogMsg(job, line.worker, line.code, line.text, 0);
  // A worker that is still running has no end to report; its own OnThreadSuccess will come later
  // and pass through.
  if (was.ended) inner->OnThreadSuccess(job, was.run.worker, was.run.succeeded);
  // The report from the worker's lifetime goes out before the one that followed its end; an empty
  // one is skipped.
  for (const auto& report : {was.whileLive, was.run.progress}) {
    if (report)
      inner->OnUpdateJobProgress(job, report->rest, report->loaded, report->entries, report->map, report->speed);
  }
}

// The job must have a hold, as the lookup is not checked here: callers test Held first. Only the
// run is returned, so a progress report kept in whileLive is dropped and a folded run carries just
// the one from after its end.
FailedRun FailedRunFolder::Take(uint32_t job) {
  const auto found = held.find(job);
  FailedRun run = std::move(found->second.run);
  held.erase(found);
  return run;
}

void FailedRunFolder::Fold(uint32_t job, bool critical, int32_t status, int32_t errcode) {
  FailedRun run = Take(job);
  run.critical = critical;
  run.status = status;
  run.errcode = errcode;
  inner->OnRunFailed(job, run);
}

void FailedRunFolder::OnStartParentThread(uint32_t job) {
  std::lock_guard guard(lock);
  // A hold left from an earlier run has to go first: emplace does nothing when the key exists, and
  // the new run's lines would be added to the old one.
  Release(job);
  held.emplace(job, HeldRun{});
}

void FailedRunFolder::OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t code, std::string_view text,
                                       int32_t response) {
  std::lock_guard guard(lock);
  // The hold takes at most kHeldLines lines. The next one releases it, so a long run is shown live
  // and the memory per job stays bounded.
  if (HeldRun* run = Held(job); run && run->run.lines.size() < kHeldLines) {
    // The text is copied because the view need not outlive this call.
    run->run.lines.push_back({worker, code, std::string(text)});
    return;
  }
  Release(job);
  inner->OnProtocolLogMsg(job, worker, code, text, response);
}

void FailedRunFolder::OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) {
  std::lock_guard guard(lock);
  // A second worker end does not fit a single failed run, so it releases the hold instead of
  // overwriting the first.
  if (HeldRun* run = Held(job); run && !run->ended) {
    run->ended = true;
    run->run.worker = worker;
    run->run.succeeded = succeeded;
    return;
  }
  Release(job);
  inner->OnThreadSuccess(job, worker, succeeded);
}

void FailedRunFolder::OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded,
                                          const std::vector<ThreadProgressEntry>& progress,
                                          const std::vector<DownloadNode>& map, int64_t speed) {
  std::lock_guard guard(lock);
  // The report of the run's end is kept, and the first while its worker lives (the run may have begun just
  // before it); a second while it lives means the run is under way.
  if (HeldRun* run = Held(job)) {
    std::optional<FailedRun::Progress>& kept = run->ended ? run->run.progress : run->whileLive;
    // Each slot takes one report. One before the worker's end and one after it are both kept; a
    // second after the end finds its slot full and releases the hold.
    if (!kept) {
      kept = FailedRun::Progress{rest, loaded, progress, map, speed};
      return;
    }
  }
  Release(job);
  inner->OnUpdateJobProgress(job, rest, loaded, progress, map, speed);
}

void FailedRunFolder::OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) {
  std::lock_guard guard(lock);
  // The test of ended matters because the held worker number starts at 0: without it, an error of
  // worker 0 would match a run whose worker has not ended. An error of a different worker releases
  // the hold and is passed on by itself.
  if (HeldRun* run = Held(job); run && run->ended && run->run.worker == worker) {
    Fold(job, true, status, errcode);
    return;
  }
  Release(job);
  inner->OnThreadCriticalError(job, worker, status, errcode);
}

void FailedRunFolder::OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) {
  std::lock_guard guard(lock);
  if (HeldRun* run = Held(job); run && run->ended && run->run.worker == worker) {
    // This event carries no error code, so the report gets 0.
    Fold(job, false, status, 0);
    return;
  }
  Release(job);
  inner->OnThreadResumableError(job, worker, status);
}

// A run that arrives already folded is passed on whole, after anything still held for the job.
void FailedRunFolder::OnRunFailed(uint32_t job, const FailedRun& run) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnRunFailed(job, run);
}

// Every other event of a job ends the hold of its run first.

void FailedRunFolder::OnJobAdded(uint32_t job, int32_t state) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnJobAdded(job, state);
}

void FailedRunFolder::OnJobDeleted(uint32_t job, bool status) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnJobDeleted(job, status);
}

// A run stopped before it got anywhere is one report too: the scheduler stops a retried link's run each time a
// job ahead of it comes back, and its lines are those of the failures around it.
void FailedRunFolder::OnJobStopped(uint32_t job, bool status) {
  std::lock_guard guard(lock);
  // Only a stop with status true is folded, because the default OnRunFailed replays it as
  // OnJobStopped(job, true) and a false would be lost.
  if (HeldRun* run = Held(job); run && run->ended && status) {
    FailedRun stopped = Take(job);
    stopped.stopped = true;
    inner->OnRunFailed(job, stopped);
    return;
  }
  Release(job);
  inner->OnJobStopped(job, status);
}

void FailedRunFolder::OnJobNoChange(uint32_t job) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnJobNoChange(job);
}

void FailedRunFolder::OnJobNeedResume(uint32_t job, bool status) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnJobNeedResume(job, status);
}

void FailedRunFolder::OnJobResumed(uint32_t job, bool status) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnJobResumed(job, status);
}

void FailedRunFolder::OnJobCompleted(uint32_t job, const JobCompletionInfo& info) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnJobCompleted(job, info);
}

void FailedRunFolder::OnRemoteDateKnown(uint32_t job, const struct tm& date) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnRemoteDateKnown(job, date);
}

// The base class gives this event an empty body, so without this override it would end here and
// never reach inner.
void FailedRunFolder::OnRemoteValidatorKnown(uint32_t job, std::string_view validator) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnRemoteValidatorKnown(job, validator);
}

void FailedRunFolder::OnDownloadupStateUpdated(uint32_t job, bool state) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnDownloadupStateUpdated(job, state);
}

void FailedRunFolder::OnStateContentTypeUpdated(uint32_t job, std::string_view contentType) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnStateContentTypeUpdated(job, contentType);
}

void FailedRunFolder::OnProtocolSizeKnew(uint32_t job, int64_t size) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnProtocolSizeKnew(job, size);
}

void FailedRunFolder::OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t internalerr) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnSpawnThreadFail(job, threadtype, internalerr);
}

// Unlike OnStartParentThread this opens no new hold, so the events that follow a resumed start go
// straight to inner.
void FailedRunFolder::OnStartResumedThread(uint32_t job) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnStartResumedThread(job);
}

// Once a child starts, the lines of both workers pass through as they arrive.
void FailedRunFolder::OnStartChildThread(uint32_t job, int32_t worker) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnStartChildThread(job, worker);
}

void FailedRunFolder::OnUpdateFtpFolderList(uint32_t job, const std::vector<FtpFolderEntry>& entries) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnUpdateFtpFolderList(job, entries);
}

void FailedRunFolder::OnGetRedirectUrl(uint32_t job, std::string_view url, bool notify) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnGetRedirectUrl(job, url, notify);
}

void FailedRunFolder::OnContentDsposition(uint32_t job, int32_t dispositionType, int32_t paramType,
                                          std::string_view param) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnContentDsposition(job, dispositionType, paramType, param);
}

void FailedRunFolder::OnThreadCreateLimitatio(uint32_t job) {
  std::lock_guard guard(lock);
  Release(job);
  inner->OnThreadCreateLimitatio(job);
}

// Names no job, so the held runs stay as they are.
void FailedRunFolder::OnSvcManagerException(std::string_view text, int32_t code) {
  std::lock_guard guard(lock);
  inner->OnSvcManagerException(text, code);
}

void FailedRunFolder::OnTerminationComplite() {
  // Each Release erases the entry it replays, which is what ends the loop below; inner gets every
  // held run before the termination event.
  std::lock_guard guard(lock);
  while (!held.empty()) Release(held.begin()->first);
  inner->OnTerminationComplite();
}

// Questions are answered at once, outside the lock: they may come while the manager holds its own.
bool FailedRunFolder::RequestCredentials(uint32_t job, std::string& user, std::string& password) {
  // A question leaves the job's hold in place, so inner may be asked about a run whose start it
  // has not been told of yet.
  return inner->RequestCredentials(job, user, password);
}

bool FailedRunFolder::IsThreadCreationLimited(uint32_t job, int32_t workerCount) {
  return inner->IsThreadCreationLimited(job, workerCount);
}

}  // namespace EventsHandling
