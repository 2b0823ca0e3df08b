#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "RavlinCore/EventHandler.h"

namespace EventsHandling {

// Stands between the thread manager and the application's handler and folds each run that fails before it
// got anywhere into one OnRunFailed: a link to a dead host is tried again and again, and each run would
// otherwise send some ten events that the application handles one by one. A run is held from its first
// worker's start; anything beyond what such a run reports (a second worker, a size, a second progress
// report while its worker lives, more than a few log lines) sends what was held, in order, and the run goes
// on unheld. So a run that lasts a whole period of the manager's progress reports is seen as before, at most
// two periods late. A run whose worker ended in the job's stop is folded the same way, marked stopped.
// Thread-safe: events are handed on under the folder's lock, in the order they came; the inner handler
// must not call back into the engine (as every handler).
class FailedRunFolder : public AbstractHandlerFactory {
 public:
  explicit FailedRunFolder(std::shared_ptr<AbstractHandlerFactory> inner);

  // Log lines of a run held at most; a run that says more is handed on as it comes.
  static constexpr size_t kHeldLines = 32;

  void OnJobAdded(uint32_t job, int32_t state) override;
  void OnJobDeleted(uint32_t job, bool status) override;
  void OnJobStopped(uint32_t job, bool status) override;
  void OnJobNoChange(uint32_t job) override;
  void OnJobNeedResume(uint32_t job, bool status) override;
  void OnJobResumed(uint32_t job, bool status) override;
  void OnJobCompleted(uint32_t job, const JobCompletionInfo& info) override;
  void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) override;
  void OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded, const std::vector<ThreadProgressEntry>& progress,
                           const std::vector<DownloadNode>& map, int64_t speed) override;
  void OnRemoteDateKnown(uint32_t job, const struct tm& date) override;
  void OnRemoteValidatorKnown(uint32_t job, std::string_view validator) override;
  void OnDownloadupStateUpdated(uint32_t job, bool state) override;
  void OnStateContentTypeUpdated(uint32_t job, std::string_view contentType) override;
  void OnProtocolSizeKnew(uint32_t job, int64_t size) override;
  void OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t code, std::string_view text, int32_t response) override;
  void OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t internalerr) override;
  void OnStartParentThread(uint32_t job) override;
  void OnStartResumedThread(uint32_t job) override;
  void OnStartChildThread(uint32_t job, int32_t worker) override;
  void OnSvcManagerException(std::string_view text, int32_t code) override;
  void OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) override;
  void OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) override;
  void OnUpdateFtpFolderList(uint32_t job, const std::vector<FtpFolderEntry>& entries) override;
  void OnGetRedirectUrl(uint32_t job, std::string_view url, bool notify) override;
  void OnContentDsposition(uint32_t job, int32_t dispositionType, int32_t paramType, std::string_view param) override;
  bool RequestCredentials(uint32_t job, std::string& user, std::string& password) override;
  void OnTerminationComplite() override;
  bool IsThreadCreationLimited(uint32_t job, int32_t workerCount) override;
  void OnThreadCreateLimitatio(uint32_t job) override;
  void OnRunFailed(uint32_t job, const FailedRun& run) override;

 private:
  struct HeldRun {
    FailedRun run;
    bool ended = false;                            // its worker's end came
    std::optional<FailedRun::Progress> whileLive;  // the report that came while its worker lived
  };

  // Under the lock: hands on what is held of the job's run, and holds it no more.
  void Release(uint32_t job);
  // The job's held run, or null.
  HeldRun* Held(uint32_t job);
  // Under the lock: the job's held run, held no more.
  FailedRun Take(uint32_t job);
  // Ends the held run as failed.
  void Fold(uint32_t job, bool critical, int32_t status, int32_t errcode);

  const std::shared_ptr<AbstractHandlerFactory> inner;
  std::mutex lock;
  std::unordered_map<uint32_t, HeldRun> held;
};

}  // namespace EventsHandling
