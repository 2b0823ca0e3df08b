#pragma once

#include <ace/Event_Base.h>
#include <ace/Manual_Event.h>
#include <ace/Monotonic_Time_Policy.h>
#include <boost/date_time/posix_time/ptime.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/FileHandler.h"
#include "RavlinCore/JobWorker.h"
#include "RavlinCore/Segment.h"

namespace Manager {

// The state number of a job.
enum JobState : int32_t {
  JOB_CREATED = 0,           // not yet queued
  JOB_STARTING = 1,          // holds a running slot, its first worker is being started
  JOB_RUNNING = 2,
  JOB_STOPPING = 3,          // its workers were told to stop
  JOB_DELETING = 4,          // removed once its workers have ended
  JOB_QUEUED = 5,            // in the waiting queue
  JOB_STOPPED = 6,
  JOB_RETRY_WAIT = 7,        // waiting for its retry timer
  JOB_FAILED = 8,            // could not start, or a critical worker status ended it
  JOB_COMPLETED = 9,
  JOB_RESTART_DUE = 10,      // its workers stop and the job starts again
  JOB_RESUMABLE_ERROR = 11,  // a resumable error ended its last worker, retries are left
  JOB_TOO_MANY_ERRORS = 12,
  JOB_SHUTDOWN = 13,         // only asked of SetState, which stores JOB_STOPPING
};

// Where a worker's segment stands after an advance.
struct SegmentPosition {
  int64_t position = 0;
  int64_t remaining = 0;  // -1 while the size is unknown
};

// One download job inside the engine: its parameters, state, workers, segments, limits and counters,
// the shared handle of its target file and the link to the engine's event handler.
//
// Locks, outermost first: the thread manager's lock (held by the caller around every operation on the
// workers list: AddThread, RemoveThread, ThreadCount, StopThreads, ThreadsToAdd, SplitSpeedLimit,
// SetState, CollectThreadProgress, RestartThreadNumbering), then either the context lock (growth flag,
// content type, remote date, validator, parameter copies) or the recursive file lock (segments, the file
// reference and every seek with its write). Workers never hold the manager lock.
class JobContext {
 public:
  using Clock = std::chrono::steady_clock;

  // The handler and the speed event belong to the thread manager and must outlive the job.
  // A stored segment map with a known file size makes the job resumable from its free segments; a map
  // that cannot describe that file is dropped (and logged), and the job starts from 0.
  JobContext(int32_t jobId, ACE_Event_Base& speedEvent, EventsHandling::AbstractHandlerFactory& handler,
             const DownloadEntity& parameters);
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;
  virtual ~JobContext();

  virtual std::string ContextName() const;
  virtual int32_t ThreadCount() const;
  // The active parameters' startSuspended := not resume.
  virtual void SetSuspended(bool resume);

  JobState State() const { return static_cast<JobState>(state.load()); }

  // Workers (the caller holds the manager lock).
  // Gives the worker the smallest free number; CoreException 3 at the connection limit.
  void AddThread(const std::shared_ptr<JobWorker>& worker);
  // CoreException 12 for an unknown number; the number is handed out again.
  void RemoveThread(int32_t number);
  // The next worker is number 0 again; used once every worker has ended.
  void RestartThreadNumbering();
  // Stops up to |n| workers, newest first; workers already stopping count.
  void StopThreads(int32_t n);
  // How many workers the growth pass may add; negative: how many are too many.
  int32_t ThreadsToAdd();
  // Shares bytesPerSecond among the workers; 0 makes them unlimited.
  void SplitSpeedLimit(uint32_t bytesPerSecond);
  // Only while the job is starting or running.
  void SetGrowthAllowed(bool allowed);
  bool GrowthAllowed() const;

  // Written by workers and read by the manager's threads without a common lock.
  int64_t ExpectedSize() const { return expectedSize; }
  void SetExpectedSize(int64_t size) { expectedSize = size; }
  // The size is known and the server serves ranges: further connections and a resumed start are possible.
  bool Resumable() const { return resumable; }
  void SetResumable(bool value) { resumable = value; }
  // The errorCode of the last ThreadException a worker caught.
  int32_t LastErrorCode() const { return lastErrorCode; }
  void SetLastErrorCode(int32_t code) { lastErrorCode = code; }
  // Bytes of the file obtained so far.
  int64_t Downloaded() const { return downloaded; }
  // Bytes per second, 0 = none.
  int32_t DownloadLimit() const { return downloadLimit; }
  void SetDownloadLimit(int32_t limit) { downloadLimit = limit; }
  // Stored only.
  void SetUploadLimit(int32_t limit) { uploadLimit = limit; }
  void SetScheduleMode(int32_t mode) { scheduleMode = mode; }

  // Segments (each takes the file lock).
  // A confirmed segment owned by the worker, for a download from its own offset.
  void AddSegment(int32_t worker, int64_t start, int64_t remaining);
  // Takes the first free segment, else splits the largest one that is worth a connection; a range whose split
  // is not confirmed yet, and that split, are not split again.
  bool AcquireSegment(int32_t worker, int64_t& position, int64_t& remaining);
  // Moves the worker's segment on by bytes written; (0, 0) when it has none.
  SegmentPosition AdvanceSegment(int32_t worker, int64_t written);
  // The worker gives its range up; a split it never advanced and a range fetched to its end disappear.
  void ReleaseSegment(int32_t worker);
  // The worker's range is done; false when it has none.
  bool FinishSegment(int32_t worker);
  // Forgets every segment: a parent starting the file again from 0 makes the old ranges meaningless.
  void ClearSegments();
  int32_t FreeSegmentCount();
  // Appends {position, remaining} per segment in file order; the sum of the remaining counts, or -1
  // while the job is not resumable. A split not yet confirmed is left out: its parent still covers it.
  int64_t GetDownloadMap(std::vector<DownloadNode>& map);
  // The same, with the bytes obtained so far taken together with the ranges: a report never shows bytes
  // the map does not yet account for.
  int64_t GetDownloadMap(std::vector<DownloadNode>& map, int64_t& downloadedSoFar);

  // File.
  // A counted reference to the file at the active targetPath; a new path replaces the old handler.
  // create: create the file or cut it to length 0. Opening failures raise std::ios_base::failure.
  FileIO::FileRef OpenFile(bool create);
  void ReleaseFile();
  // Seeks and writes under the file lock, so workers' writes never interleave. A full file system raises
  // ThreadException STATUS_NOT_ENOUGH_SPACE; other failures std::ios_base::failure.
  void WriteAt(int64_t position, const void* bytes, size_t length);
  // Before a first worker takes a claimed size on trust: ThreadException STATUS_NOT_ENOUGH_SPACE when the
  // open file (before it is made: its folder) cannot grow to `size` bytes on its file system. Such a job is not
  // resumable: nothing of it is worth keeping. The file itself grows only as bytes arrive.
  void CheckRoomFor(int64_t size);

  // One entry per worker with its bytes since the last report; speed = this run's average.
  void CollectThreadProgress(std::vector<EventsHandling::ThreadProgressEntry>& progress, int64_t& speed);

  // Parameter copies (each takes the context lock; readers get copies).
  DownloadEntity ActiveParameters() const;  // `pending` while pendingActive, else `current`
  // Changes the active copy in place; edit must not call back into the job.
  void UpdateActiveParameters(const std::function<void(DownloadEntity&)>& edit);
  DownloadEntity Current() const;
  // Current()'s priority without the copy: the scheduler compares it across every waiting job.
  int32_t CurrentPriority() const { return currentPriority.load(std::memory_order_relaxed); }
  // How many times any job's current priority has changed: a queue known to be in priority order is known so only
  // while this stays as it was.
  static uint64_t PriorityChanges() { return priorityChanges.load(std::memory_order_relaxed); }
  void SetCurrent(const DownloadEntity& parameters);
  // Current()'s priority alone: the application sets it for many waiting jobs at a time.
  void SetCurrentPriority(int32_t priority);
  DownloadEntity Pending() const;
  void SetPending(const DownloadEntity& parameters);
  bool PendingActive() const;
  void SetPendingActive(bool active);
  std::string ContentType() const;
  void SetContentType(const std::string& type);
  boost::posix_time::ptime RemoteDate() const;
  void SetRemoteDate(const boost::posix_time::ptime& date);
  // Which version of the remote file the job's bytes are from (an ETag or a Last-Modified); empty when
  // unknown. Ranged requests send it, so that a changed file is never continued.
  std::string Validator() const;
  void SetValidator(const std::string& value);

  // The application's answer to a redirect: `pending` takes its cookies and the waiting worker goes on.
  // RedirectAnswered runs on the monotonic clock: time its waits with ACE_Time_Value_T<ACE_Monotonic_Time_Policy>.
  void SetRedirectCookies(const std::vector<std::string>& cookies);
  ACE_Manual_Event_T<ACE_Monotonic_Time_Policy>& RedirectAnswered();
  ACE_Event_Base& SpeedEvent() { return speedEvent; }
  EventsHandling::AbstractHandlerFactory& Handler() { return handler; }

  // Events, forwarded to the handler with the job id.
  void PostLogMessage(int32_t worker, int32_t code, std::string_view text, int32_t extra);
  void PostSizeKnown(int64_t size);
  void PostRedirectUrl(std::string_view url, bool notify);
  void PostFtpFolderList(const std::vector<EventsHandling::FtpFolderEntry>& entries);
  void PostContentDisposition(int32_t type, int32_t paramType, std::string_view text);
  bool AskCredentials(std::string& user, std::string& password);

  const int32_t jobId;

 protected:
  // The thread manager's part of the job. Only the manager (a friend) reaches it, always under its lock,
  // and only its state door changes the state; a test stands in for the manager by deriving.
  friend class ThreadManager;

  // Stops every worker; 13 (shutdown) is stored as 3.
  virtual void SetState(int32_t state);
  // A change that leaves the workers as they are.
  void StoreState(JobState value) { state = value; }
  // Clears what a run learned before the job starts again; keeps the file, the workers and `current`.
  void ResetRunData();
  // Adds the run that started at runStart to activeTime; lastStopTime := now.
  void AccumulateActiveTime();

  int32_t retryCount = 0;
  int32_t threadErrorCount = 0;
  int64_t runBytes = 0;
  int32_t replacementId = -1;
  // In the manager's waiting queue: with many jobs waiting, one joins or leaves without a search.
  bool inWaitingQueue = false;
  std::optional<Clock::time_point> runStart;
  std::optional<Clock::time_point> queuedTime;
  std::optional<Clock::time_point> lastStopTime;
  std::chrono::microseconds activeTime{0};

 private:
  void RestoreSegments(const DownloadEntity& parameters);
  // `pending`, made empty if there is none yet; under the context lock.
  DownloadEntity& PendingLocked();
  int32_t FreeSegmentCountLocked() const;
  // Works out `allSegmentsSmall` after the segments changed; under the file lock.
  void NoteSegmentSizesLocked();

  // Read by any thread without a common lock. The state is written by the manager's state door only.
  std::atomic<int32_t> state{JOB_CREATED};
  std::atomic<int64_t> expectedSize{0};
  std::atomic<int32_t> downloadLimit;
  std::atomic<int32_t> uploadLimit;
  std::atomic<int32_t> scheduleMode{0};
  std::atomic<bool> resumable{false};
  std::atomic<int32_t> lastErrorCode{0};
  std::atomic<int64_t> downloaded{0};

  // Manager lock.
  int32_t lastThreadNumber = -1;
  std::set<int32_t> freeThreadNumbers;
  bool limitationArmed = false;
  std::vector<std::shared_ptr<JobWorker>> workers;

  EventsHandling::AbstractHandlerFactory& handler;
  ACE_Event_Base& speedEvent;

  mutable std::mutex contextLock;
  bool growthAllowed = false;
  bool pendingActive = false;
  std::string contentType;
  boost::posix_time::ptime remoteDate;  // not-a-date-time while unknown
  std::string validator;
  DownloadEntity current;
  // current.priority, written with it under the context lock and read without it.
  std::atomic<int32_t> currentPriority;
  static inline std::atomic<uint64_t> priorityChanges{0};
  // After `current` changed, under the context lock.
  void CurrentPriorityChanged();
  // Made by the first redirect: most jobs never have one, and a whole entity is large.
  std::unique_ptr<DownloadEntity> pending;
  // Made on first use, under the context lock, and kept for the job's life: an event holds a mutex and a
  // condition of its own, which the many jobs that never redirect would carry for nothing.
  std::unique_ptr<ACE_Manual_Event_T<ACE_Monotonic_Time_Policy>> redirectAnswered;

  mutable std::recursive_mutex fileLock;
  bool allSegmentsSmall = false;
  std::vector<std::shared_ptr<Segment>> segments;
  FileIO::FileRef file;
};

}  // namespace Manager
