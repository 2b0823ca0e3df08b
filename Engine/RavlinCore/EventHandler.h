#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavlinCore/DownloadEntity.h"

namespace EventsHandling {

// Codes of OnProtocolLogMsg: what a job or one of its workers is doing.
enum JobLogEvent : int32_t {
  JOBLOG_WORKER_STARTED = 0,
  JOBLOG_HTTP_CONNECTION_BEGINS = 1,
  JOBLOG_CONNECTING = 2,          // "host:port"
  JOBLOG_CONNECTED = 3,           // "host:port"
  JOBLOG_CONNECTING_PROXY = 4,    // "proxyhost:port"
  JOBLOG_CONNECTED_PROXY = 5,     // "proxyhost:port"
  JOBLOG_OPENING_FILE = 6,        // the target path
  JOBLOG_WORKER_FINISHED = 7,
  JOBLOG_CONNECTION_CLOSED = 8,
  JOBLOG_CHECKING_SIZE = 9,
  JOBLOG_HTTP_REQUEST_SENT = 10,  // the request text
  JOBLOG_HTTP_GOOD_ANSWER = 11,   // the response header (2xx)
  JOBLOG_HTTP_OTHER_ANSWER = 12,  // the response header
  JOBLOG_HTTP_REDIRECT = 13,      // the new location
  JOBLOG_FTP_COMMAND_SENT = 14,   // the command line, password masked
  JOBLOG_FTP_GOOD_REPLY = 15,     // the reply line
  JOBLOG_FTP_BAD_REPLY = 16,      // the reply line, or none
};

// OnJobCompleted: active time in whole seconds, the expected size and the bytes downloaded.
struct JobCompletionInfo {
  int64_t seconds = 0;
  int64_t filesize = 0;
  int64_t actuallyloaded = 0;
};

// One worker's line of a progress report.
struct ThreadProgressEntry {
  int32_t order = 0;          // the worker's number
  int64_t size_per_loop = 0;  // bytes in the last period
  int64_t rest_distance = 0;
};

// One entry of an FTP folder listing, as the server sent it (raw bytes).
struct FtpFolderEntry {
  std::string name;
  int64_t size = 0;
  std::string date;
  // The line marks it a folder ("d" permissions, "<DIR>").
  bool isFolder = false;
};

// A run of a job that failed before it got anywhere: its first worker started, said what it did and ended,
// and the job failed or waits for its retry. What the run's events would have said, as one report.
struct FailedRun {
  struct Line {
    int32_t worker = 0;
    int32_t code = 0;  // a JobLogEvent
    std::string text;  // raw bytes, as OnProtocolLogMsg's
  };
  struct Progress {
    int64_t rest = 0;
    int64_t loaded = 0;
    std::vector<ThreadProgressEntry> entries;
    std::vector<DownloadNode> map;
    int64_t speed = 0;
  };
  std::vector<Line> lines;
  int32_t worker = 0;      // the worker that ended
  bool succeeded = false;  // as its OnThreadSuccess says
  std::optional<Progress> progress;
  bool critical = false;  // the job failed for good (OnThreadCriticalError), else it waits for its retry
  int32_t status = 0;
  int32_t errcode = 0;   // only of a critical error
  bool stopped = false;  // the run ended in the job's stop (OnJobStopped), not in an error
};

// Everything the engine reports goes through one handler. It is called concurrently from the engine's
// threads and from the application's thread for events of public operations. The thread manager's own
// events come one at a time and never under its lock (ThreadManager.h), but a job may ask its question
// or report its connection limit while the manager holds it: an implementation must not call back into
// the engine and must not block. Texts are raw bytes as they came from the network or the file system.
// job = the job id, worker = the worker number (0 for a job's first worker).
class AbstractHandlerFactory {
 public:
  virtual ~AbstractHandlerFactory() = default;

  virtual void OnJobAdded(uint32_t job, int32_t state) = 0;
  virtual void OnJobDeleted(uint32_t job, bool status) = 0;
  virtual void OnJobStopped(uint32_t job, bool status) = 0;
  virtual void OnJobNoChange(uint32_t job) = 0;
  virtual void OnJobNeedResume(uint32_t job, bool status) = 0;
  virtual void OnJobResumed(uint32_t job, bool status) = 0;
  virtual void OnJobCompleted(uint32_t job, const JobCompletionInfo& info) = 0;
  virtual void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) = 0;
  virtual void OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded,
                                   const std::vector<ThreadProgressEntry>& progress,
                                   const std::vector<DownloadNode>& map, int64_t speed) = 0;
  virtual void OnRemoteDateKnown(uint32_t job, const struct tm& date) = 0;
  // Which version of the remote file the job's bytes are from, when a first worker starts the file from 0:
  // an ETag or a Last-Modified (visible ASCII), empty when the server names none. To be kept with the
  // job's segment map and given back in DownloadEntity::validator, so that a resumed job asks only for
  // parts of that version. Handlers that keep no maps need not take it.
  virtual void OnRemoteValidatorKnown(uint32_t /*job*/, std::string_view /*validator*/) {}
  virtual void OnDownloadupStateUpdated(uint32_t job, bool state) = 0;
  virtual void OnStateContentTypeUpdated(uint32_t job, std::string_view contentType) = 0;
  virtual void OnProtocolSizeKnew(uint32_t job, int64_t size) = 0;
  // code: a JobLogEvent; text: empty when there is none; response: always 0.
  virtual void OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t code, std::string_view text,
                                int32_t response) = 0;
  // threadtype: 1 a job's first worker, 2 a child; internalerr: always 0.
  virtual void OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t internalerr) = 0;
  virtual void OnStartParentThread(uint32_t job) = 0;
  virtual void OnStartResumedThread(uint32_t job) = 0;
  virtual void OnStartChildThread(uint32_t job, int32_t worker) = 0;
  virtual void OnSvcManagerException(std::string_view text, int32_t code) = 0;
  virtual void OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) = 0;
  virtual void OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) = 0;
  virtual void OnUpdateFtpFolderList(uint32_t job, const std::vector<FtpFolderEntry>& entries) = 0;
  virtual void OnGetRedirectUrl(uint32_t job, std::string_view url, bool notify) = 0;
  virtual void OnContentDsposition(uint32_t job, int32_t dispositionType, int32_t paramType,
                                   std::string_view param) = 0;
  // Asks for FTP credentials; true when user and password were set.
  virtual bool RequestCredentials(uint32_t job, std::string& user, std::string& password) = 0;
  virtual void OnTerminationComplite() = 0;
  // Whether the job may have no more than 2 workers.
  virtual bool IsThreadCreationLimited(uint32_t job, int32_t workerCount) = 0;
  virtual void OnThreadCreateLimitatio(uint32_t job) = 0;
  // A failed run in one call, in place of its start, log lines, worker end, progress and error. By default
  // those calls are made one after the other, as they would have come.
  virtual void OnRunFailed(uint32_t job, const FailedRun& run);
};

}  // namespace EventsHandling
