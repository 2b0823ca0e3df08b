/*
 * Keeps the shared state of one download job: its parameters, its workers, the byte ranges still
 * to fetch and the target file. A range starts in AddSegment or from a stored map, goes to a
 * worker through AcquireSegment, shrinks in AdvanceSegment as bytes are written, and ends in
 * FinishSegment or becomes free again in ReleaseSegment. contextLock guards parameters, state and
 * remote file details, fileLock the ranges and the file; the methods here take them one after the
 * other, not nested. The worker list is used without a lock, so callers must keep changes to it
 * from overlapping.
 */
#include "RavlinCore/JobContext.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <ios>
#include <stdexcept>
#include <system_error>

#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"

namespace Manager {

namespace {

// Compares the standard fields one by one, so padding or extra platform fields of struct tm cannot
// make an unset date look set.
bool IsAllZero(const struct tm& t) {
  return t.tm_sec == 0 && t.tm_min == 0 && t.tm_hour == 0 && t.tm_mday == 0 && t.tm_mon == 0 &&
         t.tm_year == 0 && t.tm_wday == 0 && t.tm_yday == 0 && t.tm_isdst == 0;
}

// A stored date that is not a calendar date is dropped: it only serves to notice a changed remote file.
boost::posix_time::ptime DateFromTm(const struct tm& t) {
  // Boost's errors for a bad year, month or day derive from std::out_of_range, so 30 February ends
  // in the handler below as not_a_date_time.
  try {
    // struct tm counts years from 1900 and months from 0: tm_year 125, tm_mon 0, tm_mday 31 gives
    // 2025-01-31.
    const boost::gregorian::date day(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return boost::posix_time::ptime(day, boost::posix_time::hours(t.tm_hour) +
                                             boost::posix_time::minutes(t.tm_min) +
                                             boost::posix_time::seconds(t.tm_sec));
  } catch (const std::out_of_range&) {
    return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
  }
}

int64_t MinBytesPerNewThread() { return EngineSettings::Instance()->Snapshot()->minBytesPerNewThread; }

}  // namespace

// Only a map together with a nonzero size can be restored; otherwise the job begins without
// ranges. An all-zero date means none was stored, so remoteDate is then left alone.
JobContext::JobContext(int32_t jobId, ACE_Event_Base& speedEvent, EventsHandling::AbstractHandlerFactory& handler,
                       const DownloadEntity& parameters)
    : jobId(jobId),
      downloadLimit(parameters.downloadLimit),
      uploadLimit(parameters.uploadLimit),
      handler(handler),
      speedEvent(speedEvent),
      contentType(parameters.contentType),
      validator(parameters.validator),
      current(parameters),
      currentPriority(parameters.priority) {
  if (!parameters.downloadMap.empty() && parameters.fileSize != 0) RestoreSegments(parameters);
  if (!IsAllZero(parameters.remoteDate)) remoteDate = DateFromTm(parameters.remoteDate);
}

// Takes no lock because it runs from the constructor, before another thread can have the object.
// The map is checked as a whole first, so a bad one leaves no partly restored ranges behind.
void JobContext::RestoreSegments(const DownloadEntity& parameters) {
  if (const auto problem = SegmentMapProblem(parameters.downloadMap, parameters.fileSize)) {
    PostLogMessage(0, EventsHandling::JOBLOG_CHECKING_SIZE,
                   "stored segment map dropped (" + *problem + "): the download starts from 0", 0);
    return;
  }
  resumable = true;
  expectedSize = parameters.fileSize;
  int64_t missing = 0;
  for (const DownloadNode& node : parameters.downloadMap) {
    // An empty range has nothing to fetch and would only cost a worker a useless request.
    if (node.length == 0) continue;
    auto segment = std::make_shared<Segment>();
    segment->start = segment->position = node.start;
    segment->remaining = node.length;
    segments.push_back(std::move(segment));
    missing += node.length;
  }
  // The map lists what is missing, so the rest is already on disk: a size of 1000 with nodes of
  // 200 and 300 gives 500 downloaded.
  downloaded = parameters.fileSize - missing;
}

JobContext::~JobContext() = default;

std::string JobContext::ContextName() const { return "HttpContext"; }

int32_t JobContext::ThreadCount() const { return static_cast<int32_t>(workers.size()); }

// Asks the listed workers to stop whatever the new state is, so it is not a plain setter. A
// shutdown is kept and passed on as JOB_STOPPING.
void JobContext::SetState(int32_t newState) {
  const int32_t stored = newState == JOB_SHUTDOWN ? JOB_STOPPING : newState;
  {
    // State and growth permission change under one lock, so SetGrowthAllowed cannot test the old
    // state and then allow growth after the stop. The lock is released before the workers are
    // called.
    std::lock_guard lock(contextLock);
    growthAllowed = false;
    state = stored;
  }
  for (const auto& worker : workers) worker->Stop(stored);
}

// The argument is the reverse of the name: true clears startSuspended, false sets it.
void JobContext::SetSuspended(bool resume) {
  UpdateActiveParameters([resume](DownloadEntity& p) { p.startSuspended = !resume; });
}

// Forgets the progress of a run so that the job can begin again from 0. Parameters, content type,
// validator and the open file are kept.
void JobContext::ResetRunData() {
  expectedSize = 0;
  resumable = false;
  {
    std::lock_guard lock(contextLock);
    remoteDate = boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    // ActiveParameters gives the current set again; the pending set itself is not deleted.
    pendingActive = false;
  }
  retryCount = 0;
  threadErrorCount = 0;
  runBytes = 0;
  activeTime = std::chrono::microseconds(0);
  {
    std::lock_guard lock(fileLock);
    allSegmentsSmall = false;
    segments.clear();
  }
  downloaded = 0;
}

// Call once per run: runStart is not cleared, so a second call would add the same run again.
void JobContext::AccumulateActiveTime() {
  const Clock::time_point now = Clock::now();
  lastStopTime = now;
  // Without a start there is no run to add; the sum stays usable.
  if (runStart) activeTime += std::chrono::duration_cast<std::chrono::microseconds>(now - *runStart);
}

// The limit is checked before a number is taken, so a refused worker uses none up. Numbers given
// back by RemoveThread are used before new ones; ranges name their owner by this number, so two
// listed workers must not share one.
void JobContext::AddThread(const std::shared_ptr<JobWorker>& worker) {
  if (ThreadCount() >= Current().threadsCount) KAVO_THROW_CORE(Exceptions::ERR_THREAD_LIMIT_REACHED);
  if (freeThreadNumbers.empty()) {
    worker->SetThreadNumber(++lastThreadNumber);
  } else {
    worker->SetThreadNumber(*freeThreadNumbers.begin());
    freeThreadNumbers.erase(freeThreadNumbers.begin());
  }
  workers.push_back(worker);
}

void JobContext::RemoveThread(int32_t number) {
  const auto found = std::find_if(workers.begin(), workers.end(),
                                  [number](const auto& worker) { return worker->ThreadNumber() == number; });
  if (found == workers.end()) KAVO_THROW_CORE(Exceptions::ERR_UNKNOWN_THREAD_ID);
  workers.erase(found);
  freeThreadNumbers.insert(number);
}

// The next new number is 0, since AddThread increments first. Call it only with no workers listed,
// or a new worker could get a number still in use and with it another's range.
void JobContext::RestartThreadNumbering() {
  lastThreadNumber = -1;
  freeThreadNumbers.clear();
}

void JobContext::StopThreads(int32_t n) {
  // Widening to 64 bits keeps abs defined for INT32_MIN. Only the size of n matters: with 4
  // workers, both 2 and -2 reach the last two.
  const size_t steps = std::min<size_t>(workers.size(), static_cast<size_t>(std::abs(int64_t{n})));
  for (size_t i = 0; i < steps; ++i) {
    // Goes from the newest worker back. One already asked to stop still uses up a step, so
    // repeated calls do not work their way through to older workers.
    const auto& worker = workers[workers.size() - 1 - i];
    if (!worker->StopRequested()) worker->Stop(0);
  }
}

int32_t JobContext::ThreadsToAdd() {
  const int32_t count = ThreadCount();
  const bool limited = handler.IsThreadCreationLimited(static_cast<uint32_t>(jobId), count);
  // While creation is limited the job may have 2 workers, whatever its own setting. With larger
  // ranges the result is the difference to the limit: limit 5 and 3 workers give 2, 7 workers give
  // -2.
  const int32_t limit = limited ? 2 : Current().threadsCount;
  int32_t result;
  {
    std::lock_guard lock(fileLock);
    result = allSegmentsSmall ? std::min(limit, FreeSegmentCountLocked()) : limit - count;
  }
  if (limited) {
    // The handler is told once on reaching 2 workers; the notice is armed again only after the
    // count has been seen at another value.
    if (count == 2 && limitationArmed) {
      limitationArmed = false;
      handler.OnThreadCreateLimitatio(static_cast<uint32_t>(jobId));
    } else if (count != 2) {
      limitationArmed = true;
    }
  }
  return result;
}

// The limit is divided evenly and the remainder is not given out: 10 bytes per second for 3
// workers is 3 each, while 2 for 3 would be 0 and is raised to 1. Zero means unlimited.
void JobContext::SplitSpeedLimit(uint32_t bytesPerSecond) {
  if (workers.empty()) return;
  if (bytesPerSecond == 0) {
    for (const auto& worker : workers) worker->LiftBudget();
    return;
  }
  // At least one byte per second each: a limit smaller than the number of workers must not turn into
  // no limit at all.
  const uint32_t share = std::max<uint32_t>(1, bytesPerSecond / static_cast<uint32_t>(workers.size()));
  // Budgets are signed: a single worker's share of 4000000000 is capped at 2147483647 instead of
  // turning negative.
  const int32_t budget = static_cast<int32_t>(std::min<uint32_t>(share, INT32_MAX));
  for (const auto& worker : workers) worker->GrantBudget(budget);
}

void JobContext::SetGrowthAllowed(bool allowed) {
  std::lock_guard lock(contextLock);
  const int32_t now = state;
  // In other states the request is ignored, so a late permission cannot undo what SetState has
  // forbidden.
  if (now == JOB_STARTING || now == JOB_RUNNING) growthAllowed = allowed;
}

bool JobContext::GrowthAllowed() const {
  std::lock_guard lock(contextLock);
  return growthAllowed;
}

// Gives the worker its range at once, without a free phase. A remaining of -1 means the length is
// not known.
void JobContext::AddSegment(int32_t worker, int64_t start, int64_t remaining) {
  auto segment = std::make_shared<Segment>();
  segment->owner = worker;
  segment->start = segment->position = start;
  segment->remaining = remaining;
  std::lock_guard lock(fileLock);
  segments.push_back(std::move(segment));
  // Known as soon as the range is: a file too small to split gets no further connection while its
  // first bytes are on their way.
  NoteSegmentSizesLocked();
}

// Takes the first free range, else splits the largest one that qualifies. On false, position and
// remaining are zeroed only when there are no ranges; otherwise they keep the caller's values.
bool JobContext::AcquireSegment(int32_t worker, int64_t& position, int64_t& remaining) {
  const int64_t minBytes = MinBytesPerNewThread();
  std::lock_guard lock(fileLock);
  if (segments.empty()) {
    position = 0;
    remaining = 0;
    return false;
  }
  // A range with a split not yet confirmed still covers that split, and the split itself may never start:
  // splitting either again would give one range to two workers, and count its bytes twice.
  std::vector<const Segment*> pendingParents;
  for (const auto& segment : segments) {
    if (!segment->confirmed) pendingParents.push_back(segment->parent.get());
  }
  std::shared_ptr<Segment> candidate;
  for (const auto& segment : segments) {
    if (segment->owner == -1) {
      segment->owner = worker;
      position = segment->position;
      remaining = segment->remaining;
      return true;
    }
    const bool splittable = segment->confirmed && std::find(pendingParents.begin(), pendingParents.end(),
                                                            segment.get()) == pendingParents.end();
    // An unknown length cannot be divided, and a range of exactly minBytes stays whole. On equal
    // sizes the earlier range wins.
    if (splittable && segment->remaining != -1 && segment->remaining > minBytes &&
        (!candidate || segment->remaining > candidate->remaining))
      candidate = segment;
  }
  if (!candidate) return false;
  auto split = SplitSegment(candidate, worker);
  position = split->position;
  remaining = split->remaining;
  segments.push_back(std::move(split));
  return true;
}

// Moves the worker's range on after a write and counts the new bytes. A worker without a range
// gets a default SegmentPosition and nothing is counted.
SegmentPosition JobContext::AdvanceSegment(int32_t worker, int64_t written) {
  std::lock_guard lock(fileLock);
  SegmentPosition result;
  const auto owned = std::find_if(segments.begin(), segments.end(),
                                  [worker](const auto& segment) { return segment->owner == worker; });
  if (owned != segments.end()) {
    Segment& segment = **owned;
    if (!segment.confirmed) ConfirmSegment(segment);
    segment.position += written;
    if (segment.remaining == -1) {
      downloaded += written;
    } else {
      // Bytes beyond the segment's end belong to a neighbour's range and were counted there, and so were
      // those the parent wrote before the split was confirmed.
      const int64_t inside = std::min(written, segment.remaining);
      // Example: 100 remaining, 30 of them counted by the parent, 50 written. Inside is 50,
      // recounted 30, so downloaded grows by 20, countedByParent falls to 0 and 50 remain.
      const int64_t recounted = std::min(inside, segment.countedByParent);
      segment.countedByParent -= recounted;
      downloaded += inside - recounted;
      segment.remaining = std::max<int64_t>(0, segment.remaining - written);
    }
    result = {segment.position, segment.remaining};
  }
  NoteSegmentSizesLocked();
  return result;
}

// The caller holds fileLock. With no ranges all_of gives true, which is why ClearSegments and
// ResetRunData set the flag to false themselves.
void JobContext::NoteSegmentSizesLocked() {
  const uint64_t minBytes = static_cast<uint64_t>(MinBytesPerNewThread());
  // Unsigned, so that an unknown size (-1) counts as large.
  allSegmentsSmall = std::all_of(segments.begin(), segments.end(), [minBytes](const auto& segment) {
    return static_cast<uint64_t>(segment->remaining) < minBytes;
  });
}

void JobContext::ReleaseSegment(int32_t worker) {
  std::lock_guard lock(fileLock);
  const auto owned = std::find_if(segments.begin(), segments.end(),
                                  [worker](const auto& segment) { return segment->owner == worker; });
  if (owned == segments.end()) return;
  (*owned)->owner = -1;
  // A split that was never advanced was never committed: its parent still covers the range. A range fetched to
  // its end (its worker stopped before it said so) is done: given out again it would ask past the end of the file.
  if (!(*owned)->confirmed || (*owned)->remaining == 0) segments.erase(owned);
}

// Drops the range without looking at what remains, so call it only for a completed one;
// ReleaseSegment is the way to leave the rest to another worker.
bool JobContext::FinishSegment(int32_t worker) {
  std::lock_guard lock(fileLock);
  const auto owned = std::find_if(segments.begin(), segments.end(),
                                  [worker](const auto& segment) { return segment->owner == worker; });
  if (owned == segments.end()) return false;
  segments.erase(owned);
  return true;
}

void JobContext::ClearSegments() {
  std::lock_guard lock(fileLock);
  segments.clear();
  allSegmentsSmall = false;
}

int32_t JobContext::FreeSegmentCount() {
  std::lock_guard lock(fileLock);
  return FreeSegmentCountLocked();
}

// The caller holds fileLock. Free ranges of unknown length are not counted, though AcquireSegment
// would hand them out.
int32_t JobContext::FreeSegmentCountLocked() const {
  return static_cast<int32_t>(std::count_if(segments.begin(), segments.end(), [](const auto& segment) {
    return segment->owner == -1 && segment->remaining != -1;
  }));
}

int64_t JobContext::GetDownloadMap(std::vector<DownloadNode>& map) {
  int64_t downloadedSoFar = 0;
  return GetDownloadMap(map, downloadedSoFar);
}

// Appends to map without clearing it. Returns the bytes still missing, or -1 when the job is not
// resumable; the map is filled in both cases.
int64_t JobContext::GetDownloadMap(std::vector<DownloadNode>& map, int64_t& downloadedSoFar) {
  std::vector<DownloadNode> ranges;
  {
    // Ranges and total are read under one lock so that they agree. An unconfirmed split is left
    // out because its parent still covers those bytes and they would be listed twice.
    std::lock_guard lock(fileLock);
    for (const auto& segment : segments) {
      if (segment->confirmed) ranges.push_back({segment->position, segment->remaining});
    }
    downloadedSoFar = downloaded;
  }
  // In file order, as a stored map must be: splits join the list at its end.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const DownloadNode& a, const DownloadNode& b) { return a.start < b.start; });
  int64_t rest = 0;
  for (const DownloadNode& range : ranges) rest += range.length;
  map.insert(map.end(), ranges.begin(), ranges.end());
  return resumable ? rest : -1;
}

// Opens the target on first use and again when the active target path has changed; otherwise it
// returns the file already open. The path is read before fileLock is taken, which keeps the two
// locks apart.
FileIO::FileRef JobContext::OpenFile(bool create) {
  const std::string targetPath = ActiveParameters().targetPath;
  bool firstOpen = false;
  FileIO::FileRef reference;
  {
    std::lock_guard lock(fileLock);
    if (!file || file->path != targetPath) {
      // A failed open raises here and leaves the old handler in place.
      FileIO::FileRef opened(new FileIO::FileHandler(targetPath, create));
      firstOpen = !file;
      file = std::move(opened);
    }
    reference = file;
  }
  // Logged after the lock is released, and only for the job's first file, not for a change of
  // path.
  if (firstOpen) PostLogMessage(0, EventsHandling::JOBLOG_OPENING_FILE, targetPath, 0);
  return reference;
}

// Drops the job's own reference; WriteAt then fails with EBADF until OpenFile is called again.
void JobContext::ReleaseFile() {
  std::lock_guard lock(fileLock);
  file.reset();
}

void JobContext::WriteAt(int64_t position, const void* bytes, size_t length) {
  // The workers share one file position, so seek and write must happen under the same lock, or
  // another worker's seek could send the bytes to the wrong place.
  std::lock_guard lock(fileLock);
  if (!file)
    throw std::ios_base::failure("no open file", std::error_code(EBADF, std::generic_category()));
  try {
    file->Seek(position);
    file->Write(bytes, length);
  } catch (const std::ios_base::failure& failure) {
    // A full disk is the same failure whether it shows before the download or while it runs.
    const int error = failure.code().category() == std::generic_category() ? failure.code().value() : 0;
    // An exhausted quota (EDQUOT) counts as a full disk; other failures go on to the caller
    // unchanged.
    if (error == ENOSPC || error == EDQUOT) KAVO_THROW_THREAD(error, Exceptions::STATUS_NOT_ENOUGH_SPACE, "write");
    throw;
  }
}

void JobContext::CheckRoomFor(int64_t size) {
  const std::string folder = std::filesystem::path(ActiveParameters().targetPath).parent_path().string();
  std::lock_guard lock(fileLock);
  // An open file answers for itself, otherwise its folder does. A bare name such as "a.bin" has an
  // empty parent path, so the working directory is asked.
  if (file ? file->HasRoomFor(size) : FileIO::FolderHasRoomFor(folder.empty() ? "." : folder, size)) return;
  resumable = false;
  KAVO_THROW_THREAD(ENOSPC, Exceptions::STATUS_NOT_ENOUGH_SPACE, "no room for " + std::to_string(size) + " bytes");
}

void JobContext::CollectThreadProgress(std::vector<EventsHandling::ThreadProgressEntry>& progress,
                                       int64_t& speed) {
  progress.clear();
  for (const auto& worker : workers) {
    const int64_t bytes = worker->TakeBytesSinceReport();
    progress.push_back({worker->ThreadNumber(), bytes, 0});
    runBytes += bytes;
  }
  // The speed is the average over the run in whole seconds: 3000000 bytes after 2.9 seconds give
  // 1500000. During the first second it is 0, which also avoids a division by zero.
  const int64_t seconds =
      runStart ? std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *runStart).count() : 0;
  speed = seconds > 0 ? runBytes / seconds : 0;
}

// Returns a copy, so later edits do not reach it. If the pending set is active but was never
// filled, the caller gets a default entity.
DownloadEntity JobContext::ActiveParameters() const {
  std::lock_guard lock(contextLock);
  if (!pendingActive) return current;
  return pending ? *pending : DownloadEntity{};
}

// The edit runs under contextLock, so it should only touch the entity it is given and not call
// back into this object.
void JobContext::UpdateActiveParameters(const std::function<void(DownloadEntity&)>& edit) {
  std::lock_guard lock(contextLock);
  edit(pendingActive ? PendingLocked() : current);
  CurrentPriorityChanged();
}

DownloadEntity JobContext::Current() const {
  std::lock_guard lock(contextLock);
  return current;
}

void JobContext::SetCurrent(const DownloadEntity& parameters) {
  std::lock_guard lock(contextLock);
  current = parameters;
  CurrentPriorityChanged();
}

void JobContext::SetCurrentPriority(int32_t priority) {
  std::lock_guard lock(contextLock);
  current.priority = priority;
  CurrentPriorityChanged();
}

// Called with contextLock held after current may have changed. The exchange returns the old
// priority, so priorityChanges grows only on a real change, not when 2 is replaced by 2 or only
// the pending set was edited.
void JobContext::CurrentPriorityChanged() {
  if (currentPriority.exchange(current.priority, std::memory_order_relaxed) != current.priority)
    priorityChanges.fetch_add(1, std::memory_order_relaxed);
}

DownloadEntity JobContext::Pending() const {
  std::lock_guard lock(contextLock);
  return pending ? *pending : DownloadEntity{};
}

void JobContext::SetPending(const DownloadEntity& parameters) {
  std::lock_guard lock(contextLock);
  PendingLocked() = parameters;
}

DownloadEntity& JobContext::PendingLocked() {
  if (!pending) pending = std::make_unique<DownloadEntity>();
  return *pending;
}

bool JobContext::PendingActive() const {
  std::lock_guard lock(contextLock);
  return pendingActive;
}

void JobContext::SetPendingActive(bool active) {
  std::lock_guard lock(contextLock);
  pendingActive = active;
}

std::string JobContext::ContentType() const {
  std::lock_guard lock(contextLock);
  return contentType;
}

void JobContext::SetContentType(const std::string& type) {
  std::lock_guard lock(contextLock);
  contentType = type;
}

boost::posix_time::ptime JobContext::RemoteDate() const {
  std::lock_guard lock(contextLock);
  return remoteDate;
}

void JobContext::SetRemoteDate(const boost::posix_time::ptime& date) {
  std::lock_guard lock(contextLock);
  remoteDate = date;
}

std::string JobContext::Validator() const {
  std::lock_guard lock(contextLock);
  return validator;
}

void JobContext::SetValidator(const std::string& value) {
  std::lock_guard lock(contextLock);
  validator = value;
}

void JobContext::SetRedirectCookies(const std::vector<std::string>& cookies) {
  {
    std::lock_guard lock(contextLock);
    PendingLocked().cookies = cookies;
  }
  // Signalled after the cookies are stored, so a woken worker finds them, and outside the block
  // above because RedirectAnswered takes the same lock.
  RedirectAnswered().signal();
}

// The event is made by whichever side comes first, the waiting worker or the answer. A manual
// event stays signalled until reset, so an answer that arrives before the wait is not lost.
ACE_Manual_Event_T<ACE_Monotonic_Time_Policy>& JobContext::RedirectAnswered() {
  std::lock_guard lock(contextLock);
  if (!redirectAnswered) redirectAnswered = std::make_unique<ACE_Manual_Event_T<ACE_Monotonic_Time_Policy>>();
  return *redirectAnswered;
}

// The methods here call it with neither lock held; keep it so, since the handler's work would
// otherwise hold up the other workers.
void JobContext::PostLogMessage(int32_t worker, int32_t code, std::string_view text, int32_t extra) {
  handler.OnProtocolLogMsg(static_cast<uint32_t>(jobId), worker, code, text, extra);
}

void JobContext::PostSizeKnown(int64_t size) { handler.OnProtocolSizeKnew(static_cast<uint32_t>(jobId), size); }

void JobContext::PostRedirectUrl(std::string_view url, bool notify) {
  handler.OnGetRedirectUrl(static_cast<uint32_t>(jobId), url, notify);
}

void JobContext::PostFtpFolderList(const std::vector<EventsHandling::FtpFolderEntry>& entries) {
  handler.OnUpdateFtpFolderList(static_cast<uint32_t>(jobId), entries);
}

void JobContext::PostContentDisposition(int32_t type, int32_t paramType, std::string_view text) {
  handler.OnContentDsposition(static_cast<uint32_t>(jobId), type, paramType, text);
}

bool JobContext::AskCredentials(std::string& user, std::string& password) {
  return handler.RequestCredentials(static_cast<uint32_t>(jobId), user, password);
}

}  // namespace Manager
