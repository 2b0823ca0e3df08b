/*
 * Drives a job context through worker numbering, segment hand-out, growth, speed limits, file
 * handling, progress and events, mostly from one thread, against a recording worker and a mock
 * event handler. The fixture lowers the process-wide split threshold, and the tests then build
 * fresh jobs under it. Segments are keyed by worker number alone, so many tests lay, split,
 * advance and release ranges without creating a worker object. The central rule they check is that
 * a split stays provisional until its worker first advances, and that bytes are counted once even
 * where two workers wrote them. Many tests are tables of cases, each with its own job so that no
 * state carries over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ace/Manual_Event.h>
#include <ace/Time_Value_T.h>
#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <atomic>
#include <chrono>
#include <climits>
#include <ios>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MockEventHandler.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/JobWorker.h"
#include "StandInJob.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using Manager::JobContext;
using testing::_;
using testing::NiceMock;
using testing::Return;
using Ranges = std::vector<std::pair<int64_t, int64_t>>;  // {position, remaining} per segment

// Handler expectations name this id, so an event sent under another one does not match them.
constexpr int32_t kJob = 4242;
// The case tables sit around this value: a range of exactly 100 bytes is not split, yet it still
// counts as large when growth is decided.
constexpr int64_t kMinBytes = 100;  // minBytesPerNewThread for every test here

// A worker as the job sees it, which records what the job does with it.
class RecordingWorker : public Manager::JobWorker {
 public:
  int32_t ThreadNumber() const override { return number; }
  void SetThreadNumber(int32_t given) override { number = given; }
  void Stop(int32_t state) override { stops.push_back(state); }
  // Derived from the recorded calls, so a worker stopped directly by a test looks to the job like
  // one that is already stopping.
  bool StopRequested() const override { return !stops.empty(); }
  // Sets the flag as well as the amount, so that a grant can be told from a lift even if the
  // amount stays the same.
  void GrantBudget(int32_t bytes) override {
    limited = true;
    budget = bytes;
  }
  // Leaves the amount alone: a test that set -1 beforehand still finds -1 after a lift, which
  // shows that no new budget was granted on the way.
  void LiftBudget() override { limited = false; }
  // Reads and clears in one step, so a second call without new bytes gives 0 and nothing is
  // reported twice.
  int64_t TakeBytesSinceReport() override { return std::exchange(bytesSinceReport, 0); }

  // -1 means that no job has numbered this worker; a refused worker must still show it.
  int32_t number = -1;
  // One entry per call, holding the state passed, so tests can check both the reason and that no
  // worker was stopped twice.
  std::vector<int32_t> stops;
  bool limited = false;
  int32_t budget = 0;
  int64_t bytesSinceReport = 0;
};

// One segment to lay out: owned by its own worker, or released (free).
struct Range {
  int64_t start;
  // -1 stands for a range of unknown size, which is never split and never runs down.
  int64_t remaining;
  bool free = false;
};

// Holds what a job needs around it: the speed event, the mock handler and the lowered threshold. A
// test keeps its jobs in local variables, so they are destroyed before these members.
class JobContextTest : public testing::Test {
 protected:
  // The settings are one instance shared by the whole test program, so the old value is saved
  // before it is replaced. This runs before the test body, so jobs made there start with the low
  // threshold.
  void SetUp() override {
    savedMinBytes = EngineSettings::Instance()->Snapshot()->minBytesPerNewThread;
    EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.minBytesPerNewThread = kMinBytes; });
  }
  // Runs even when an ASSERT ended the test early, so the low threshold does not leak into tests
  // that follow in the same process.
  void TearDown() override {
    EngineSettings::Instance()->Update([this](EngineSettingsValues& v) { v.minBytesPerNewThread = savedMinBytes; });
  }

  std::unique_ptr<TestSupport::StandInJob> MakeJob(const DownloadEntity& parameters = {}) {
    return std::make_unique<TestSupport::StandInJob>(kJob, speedEvent, handler, parameters);
  }

  // A resumable job of `size` bytes whose one range, the whole file, is worker 0's.
  std::unique_ptr<TestSupport::StandInJob> MakeJobOfOneRange(int64_t size) {
    // No worker is added: a segment only needs an owner's number, so the thread count stays 0 and
    // growth results equal the full connection limit.
    auto job = MakeJob();
    job->SetResumable(true);
    job->AddSegment(0, 0, size);
    return job;
  }

  // The worker comes back already numbered by the job. Shared ownership lets a test go on reading
  // its records after the job has removed it.
  static std::shared_ptr<RecordingWorker> AddWorker(JobContext& job) {
    auto worker = std::make_shared<RecordingWorker>();
    job.AddThread(worker);
    return worker;
  }

  // Segment i is owned by worker 100 + i; free ones are released after they were added.
  static void Lay(JobContext& job, const std::vector<Range>& layout) {
    for (size_t i = 0; i < layout.size(); ++i) {
      // Numbers from 100 up keep these owners apart from the small numbers the tests use for
      // workers that join later.
      const int32_t owner = 100 + static_cast<int32_t>(i);
      job.AddSegment(owner, layout[i].start, layout[i].remaining);
      // A segment is added with an owner, so a free one is made by giving it up at once. It must
      // have bytes left, since a range with none left does not become free.
      if (layout[i].free) job.ReleaseSegment(owner);
    }
  }

  // Turns the nodes into pairs that compare and print easily. The optional rest receives the sum
  // of missing bytes, or -1 for a job that cannot resume.
  static Ranges MapOf(JobContext& job, int64_t* rest = nullptr) {
    std::vector<DownloadNode> map;
    const int64_t sum = job.GetDownloadMap(map);
    if (rest) *rest = sum;
    Ranges ranges;
    for (const DownloadNode& node : map) ranges.emplace_back(node.start, node.length);
    return ranges;
  }

  ACE_Manual_Event speedEvent;
  // Events a test does not care about pass without a warning. Once a test puts an expectation on a
  // method, calls to it with other arguments fail.
  NiceMock<TestSupport::MockEventHandler> handler;
  int64_t savedMinBytes = 0;
};

// Replays each list of steps on a new job. With 0 to 3 in use and 2 then 0 removed, the next
// workers get 0 and 2, whatever the order of removal, and only then the unused 4.
TEST_F(JobContextTest, WorkerNumbersReuseTheSmallestFreeNumber) {
  enum Kind { Add, Remove, Restart };
  struct Step {
    Kind kind;
    int32_t number;  // Add: the number expected; Remove: the number removed
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"first workers count from 0", {{Add, 0}, {Add, 1}, {Add, 2}}},
      {"freed numbers come back smallest first",
       {{Add, 0}, {Add, 1}, {Add, 2}, {Remove, 1}, {Remove, 2}, {Add, 1}, {Add, 2}, {Add, 3}}},
      {"removed out of order",
       {{Add, 0}, {Add, 1}, {Add, 2}, {Add, 3}, {Remove, 2}, {Remove, 0}, {Add, 0}, {Add, 2}, {Add, 4}}},
      {"numbering restarts once every worker ended",
       {{Add, 0}, {Add, 1}, {Remove, 0}, {Remove, 1}, {Restart, 0}, {Add, 0}, {Add, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    int32_t expectedCount = 0;
    for (const Step& step : c.steps) {
      if (step.kind == Add) {
        EXPECT_EQ(AddWorker(*job)->ThreadNumber(), step.number);
        ++expectedCount;
      } else if (step.kind == Remove) {
        job->RemoveThread(step.number);
        --expectedCount;
      } else {
        // Used only after the last worker was removed, so no living worker can share a number with
        // a new one. The step's own number is not read.
        job->RestartThreadNumbering();
      }
      // Checked after each step, so a wrong count is caught where it arises and not only at the
      // end.
      EXPECT_EQ(job->ThreadCount(), expectedCount);
    }
  }
}

TEST_F(JobContextTest, ConnectionLimitAndUnknownWorkerRaiseAndChangeNothing) {
  DownloadEntity parameters;
  parameters.threadsCount = 2;
  auto job = MakeJob(parameters);
  AddWorker(*job);
  AddWorker(*job);

  auto third = std::make_shared<RecordingWorker>();
  // Caught by hand because EXPECT_THROW checks only the type, and here the error code matters too.
  try {
    job->AddThread(third);
    ADD_FAILURE() << "a third worker was accepted";
  } catch (const Exceptions::CoreException& e) {
    EXPECT_EQ(e.code, Exceptions::ERR_THREAD_LIMIT_REACHED);
  }
  // The refusal must come before a number is assigned: the worker still has its initial -1 and the
  // count stays at the limit of 2.
  EXPECT_EQ(third->ThreadNumber(), -1);
  EXPECT_EQ(job->ThreadCount(), 2);

  try {
    job->RemoveThread(7);
    ADD_FAILURE() << "an unknown worker was removed";
  } catch (const Exceptions::CoreException& e) {
    EXPECT_EQ(e.code, Exceptions::ERR_UNKNOWN_THREAD_ID);
  }
  EXPECT_EQ(job->ThreadCount(), 2);

  // The failed attempts took no number.
  job->RemoveThread(1);
  // Number 1 was just freed, so it is the smallest one available. A number lost to the refused
  // third worker or to the failed removal would show up here.
  EXPECT_EQ(AddWorker(*job)->ThreadNumber(), 1);
}

// A stored map lists what is still missing, so the bytes obtained are the file size minus the sum
// of its ranges. A map is taken whole or not at all: one bad range leaves the job without segments
// and not resumable.
TEST_F(JobContextTest, StoredMapRestoresFreeSegments) {
  struct Case {
    const char* name;
    int64_t fileSize;
    std::vector<DownloadNode> map;
    bool resumable;
    Ranges segments;
    int64_t downloaded;
    int64_t rest;
    bool dropped;  // logged as a map that cannot describe the file
  };
  // For the map in file order, 100 + 250 = 350 bytes are missing and 1000 - 350 = 650 are done. In
  // the last case 10 + INT64_MAX does not fit into 64 bits, so a check that simply adds start and
  // length would itself overflow.
  const Case cases[] = {
      {"size unknown: nothing restored", 0, {{100, 200}}, false, {}, 0, -1, false},
      {"no map", 1000, {}, false, {}, 0, -1, false},
      {"empty ranges are skipped", 1000, {{100, 200}, {600, 0}}, true, {{100, 200}}, 800, 200, false},
      {"ranges in file order", 1000, {{0, 100}, {500, 250}}, true, {{0, 100}, {500, 250}}, 650, 350, false},
      {"ranges out of order", 1000, {{500, 250}, {0, 100}}, false, {}, 0, -1, true},
      {"more missing than the file holds", 100, {{0, 300}}, false, {}, 0, -1, true},
      {"a range whose end overflows", 1000, {{10, INT64_MAX}}, false, {}, 0, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadEntity parameters;
    parameters.fileSize = c.fileSize;
    parameters.downloadMap = c.map;
    // A handler per case, so that the number of log messages is verified when the case ends and
    // one case cannot satisfy another's expectation.
    NiceMock<TestSupport::MockEventHandler> events;
    EXPECT_CALL(events, OnProtocolLogMsg(static_cast<uint32_t>(kJob), 0, EventsHandling::JOBLOG_CHECKING_SIZE,
                                         testing::StartsWith("stored segment map dropped"), 0))
        .Times(c.dropped ? 1 : 0);
    // Built directly, since MakeJob would attach the fixture's handler. The expectation above must
    // already stand, so that a message sent during construction is counted. Declared after the
    // handler, the job is also destroyed before it.
    auto job = std::make_unique<JobContext>(kJob, speedEvent, events, parameters);

    int64_t rest = 0;
    EXPECT_EQ(MapOf(*job, &rest), c.segments);
    EXPECT_EQ(rest, c.rest);
    EXPECT_EQ(job->Resumable(), c.resumable);
    // The stored size is believed only together with a usable map; otherwise the expected size
    // stays 0.
    EXPECT_EQ(job->ExpectedSize(), c.resumable ? c.fileSize : 0);
    EXPECT_EQ(job->Downloaded(), c.downloaded);
    // Restored ranges have no owner yet, so each of them is waiting for a worker.
    EXPECT_EQ(job->FreeSegmentCount(), static_cast<int32_t>(c.segments.size()));
  }
}

// What a job gives out as its map, after splits, a split still pending and a worker that ran past its
// split point, is a map a job takes back: in file order, without overlaps.
TEST_F(JobContextTest, MapGivenOutIsTakenBack) {
  constexpr int64_t size = 10000;
  auto job = MakeJobOfOneRange(size);
  int64_t position = 0;
  int64_t remaining = 0;
  ASSERT_TRUE(job->AcquireSegment(1, position, remaining));  // 5000..9999
  job->AdvanceSegment(1, 100);
  ASSERT_TRUE(job->AcquireSegment(2, position, remaining));  // 2500..4999, listed after 5100..
  job->AdvanceSegment(2, 0);
  ASSERT_TRUE(job->AcquireSegment(3, position, remaining));  // 7550..9999, not confirmed
  job->AdvanceSegment(0, 2600);                              // past its end at 2500

  std::vector<DownloadNode> map;
  // Worker 2 has 2500 bytes left and worker 1 has 4900. The pending split at 7550 adds nothing,
  // because worker 1's range still covers it.
  EXPECT_EQ(job->GetDownloadMap(map), 2500 + 4900);
  Ranges ranges;
  for (const DownloadNode& node : map) ranges.emplace_back(node.start, node.length);
  // Sorted by start, not in the order the segments were made. Worker 0 wrote 2600 bytes into a
  // range of 2500, so it appears at 2600 with nothing left, inside the range of worker 2.
  EXPECT_EQ(ranges, (Ranges{{2500, 2500}, {2600, 0}, {5100, 4900}}));
  // No value means no problem: the empty entry at 2600 must not be taken for an overlap.
  EXPECT_EQ(SegmentMapProblem(map, size), std::nullopt);

  DownloadEntity parameters;
  parameters.fileSize = size;
  parameters.downloadMap = map;
  auto restored = MakeJob(parameters);
  EXPECT_TRUE(restored->Resumable());
  // The empty entry is dropped on the way in, so only ranges with work left become segments.
  EXPECT_EQ(MapOf(*restored), (Ranges{{2500, 2500}, {5100, 4900}}));
  // 10000 - 7400 = 2600: 100 bytes from worker 1 and 2500 from worker 0, whose 100 bytes beyond
  // its end do not count.
  EXPECT_EQ(restored->Downloaded(), size - 2500 - 4900);
}

// Two connections join before either has written: the second may not split the range the first was given, nor
// what is left of the first connection's range, which still covers it until the split is confirmed. Split again,
// one range had two workers and its bytes were counted twice.
TEST_F(JobContextTest, ARangeIsNotSplitAgainBeforeItsSplitIsConfirmed) {
  constexpr int64_t size = 10000;
  auto job = MakeJobOfOneRange(size);
  int64_t position = 0;
  int64_t remaining = 0;
  ASSERT_TRUE(job->AcquireSegment(1, position, remaining));
  EXPECT_EQ(Ranges({{position, remaining}}), (Ranges{{5000, 5000}}));
  // Both halves hold 5000 bytes, far above the threshold, so it is the pending split that refuses
  // this and not the size.
  EXPECT_FALSE(job->AcquireSegment(2, position, remaining));
  // An advance of 0 bytes is enough to confirm a split, and it changes no byte count.
  job->AdvanceSegment(1, 0);  // confirmed: 0..4999 and 5000..9999
  ASSERT_TRUE(job->AcquireSegment(2, position, remaining));
  // Both ranges now hold 5000 bytes. The earlier one is chosen, and its upper half starts at 2500.
  EXPECT_EQ(Ranges({{position, remaining}}), (Ranges{{2500, 2500}}));
  // Every worker writes its range to the end: the file is counted once.
  job->AdvanceSegment(2, 2500);
  job->AdvanceSegment(1, 5000);
  job->AdvanceSegment(0, 2500);
  EXPECT_EQ(job->Downloaded(), size);
  // A range written to its end stays listed with 0 bytes left at its final position, because no
  // worker has finished or released it.
  EXPECT_EQ(MapOf(*job), (Ranges{{2500, 0}, {5000, 0}, {10000, 0}}));
}

// The progress report takes the map and the bytes so far while a worker writes: they are one snapshot,
// so the bytes still missing and the bytes obtained always add up to the file.
TEST_F(JobContextTest, MapAndBytesSoFarAreTakenTogether) {
  constexpr int64_t size = 20000;
  auto job = MakeJobOfOneRange(size);
  job->AdvanceSegment(0, 0);
  std::atomic<bool> writing = true;
  std::thread worker([&] {
    // One byte per call gives the reader as many chances as possible to fall between a change of
    // the map and a change of the count.
    for (int64_t written = 0; written < size; ++written) job->AdvanceSegment(0, 1);
    writing = false;
  });
  int64_t torn = 0;
  // The cap keeps the loop finite should the flag never be set.
  for (int snapshots = 0; writing && snapshots < 1000000; ++snapshots) {
    std::vector<DownloadNode> map;
    int64_t loaded = 0;
    // This form fills the map and the byte count in one call. Asking for them in two calls would
    // let the worker advance in between, and the sum would miss the file size.
    const int64_t rest = job->GetDownloadMap(map, loaded);
    // Counted instead of asserted, so the loop runs on to the join and a failure gives one number
    // instead of thousands of messages.
    if (rest + loaded != size) ++torn;
  }
  worker.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(JobContextTest, StoredRemoteDateIsKeptOnlyWhenItIsADate) {
  using boost::posix_time::ptime;
  struct Case {
    const char* name;
    struct tm date;
    ptime expected;
  };
  const ptime none(boost::posix_time::not_a_date_time);
  // In struct tm months count from 0 and years from 1900, so month 1 and year 120 mean February
  // 2020.
  struct tm leapDay {};
  leapDay.tm_sec = 12;
  leapDay.tm_min = 11;
  leapDay.tm_hour = 10;
  leapDay.tm_mday = 29;
  leapDay.tm_mon = 1;
  leapDay.tm_year = 120;
  // 2021 has no 29 February. Such a date must become unknown; normalising it to 1 March, as mktime
  // does, would give a date that was never stored.
  struct tm noLeapDay = leapDay;
  noLeapDay.tm_year = 121;
  struct tm dayZero = leapDay;
  dayZero.tm_mday = 0;
  const Case cases[] = {
      {"all zero is unknown", {}, none},
      {"a leap day", leapDay, ptime(boost::gregorian::date(2020, 2, 29), boost::posix_time::time_duration(10, 11, 12))},
      {"29 February of a common year", noLeapDay, none},
      {"day 0", dayZero, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadEntity parameters;
    parameters.remoteDate = c.date;
    EXPECT_EQ(MakeJob(parameters)->RemoteDate(), c.expected);
  }
}

// Covers the choice of range and the arithmetic of the split. A free range is handed out whole
// however small it is; only without one is the largest owned range above the threshold cut in
// half.
TEST_F(JobContextTest, AcquireTakesAFreeRangeFirstElseSplitsTheLargest) {
  constexpr int32_t kNew = 9;
  // Preset in both out-parameters. A refusal while segments exist must leave them alone, whereas a
  // job with no segment sets them to 0.
  constexpr int64_t kUntouched = 77;
  struct Case {
    const char* name;
    std::vector<Range> layout;
    bool ok;
    int64_t position;
    int64_t remaining;
    Ranges after;
  };
  // A range of 3000 at 5000 is cut at 5000 + 1500 = 6500. With 1001 bytes the new worker gets 1001
  // / 2 = 500 and starts at 501. Where the first range has an unknown size, the known one at 10 is
  // cut instead: 10 + 250 = 260.
  const Case cases[] = {
      {"free range before a much larger one",
       {{0, 100000}, {200000, 10, true}},
       true,
       200000,
       10,
       {{0, 100000}, {200000, 10}}},
      // The map leaves a split out until its worker confirms it: its parent still covers it.
      {"largest is split, upper half", {{0, 1000}, {5000, 3000}}, true, 6500, 1500, {{0, 1000}, {5000, 3000}}},
      {"equal sizes: the earlier is split", {{0, 1000}, {5000, 1000}}, true, 500, 500, {{0, 1000}, {5000, 1000}}},
      {"odd range: the lower part keeps the extra byte", {{0, 1001}}, true, 501, 500, {{0, 1001}}},
      {"small first, large later", {{0, 50}, {100, 1000}}, true, 600, 500, {{0, 50}, {100, 1000}}},
      {"unknown size is never split", {{0, -1}, {10, 500}}, true, 260, 250, {{0, -1}, {10, 500}}},
      {"only an unknown size", {{0, -1}}, false, kUntouched, kUntouched, {{0, -1}}},
      {"exactly the threshold is not split", {{0, kMinBytes}}, false, kUntouched, kUntouched, {{0, kMinBytes}}},
      {"no segment at all", {}, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    Lay(*job, c.layout);
    int64_t position = kUntouched;
    int64_t remaining = kUntouched;
    EXPECT_EQ(job->AcquireSegment(kNew, position, remaining), c.ok);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(remaining, c.remaining);
    EXPECT_EQ(MapOf(*job), c.after);
    if (c.ok) {
      // Holds in both kinds of success: a free range now has an owner, and a split never was free.
      EXPECT_EQ(job->FreeSegmentCount(), 0);
    }
  }
}

// Follows a split through its possible ends: given up before its first advance, confirmed by one,
// released afterwards, and its parent finished.
TEST_F(JobContextTest, SplitBecomesRealOnlyWhenItsWorkerAdvances) {
  auto job = MakeJob();
  job->AddSegment(0, 0, 1000);
  int64_t position = 0;
  int64_t remaining = 0;

  // The new connection fails before its answer: its split disappears and the parent keeps everything.
  ASSERT_TRUE(job->AcquireSegment(1, position, remaining));
  // Given up while still pending, the split is removed and not left free. Were it free, its bytes
  // would be handed out while the parent still covers them.
  job->ReleaseSegment(1);
  EXPECT_EQ(MapOf(*job), (Ranges{{0, 1000}}));
  EXPECT_EQ(job->FreeSegmentCount(), 0);

  // The next one advances: the parent now ends where the split begins.
  ASSERT_TRUE(job->AcquireSegment(2, position, remaining));
  ASSERT_EQ(position, 500);
  // This first advance does two things: it cuts the parent from 1000 to 500 bytes and moves the
  // split's own range from 500 to 510.
  const Manager::SegmentPosition child = job->AdvanceSegment(2, 10);
  EXPECT_EQ(child.position, 510);
  EXPECT_EQ(child.remaining, 490);
  EXPECT_EQ(MapOf(*job), (Ranges{{0, 500}, {510, 490}}));

  // A confirmed range given up stays in the list, free for another worker.
  job->ReleaseSegment(2);
  EXPECT_EQ(job->FreeSegmentCount(), 1);
  ASSERT_TRUE(job->AcquireSegment(3, position, remaining));
  EXPECT_EQ(position, 510);
  EXPECT_EQ(remaining, 490);

  const Manager::SegmentPosition parent = job->AdvanceSegment(0, 500);
  EXPECT_EQ(parent.remaining, 0);
  EXPECT_TRUE(job->FinishSegment(0));
  // Finishing removes the segment, so a second call finds nothing under that number and says so by
  // its result.
  EXPECT_FALSE(job->FinishSegment(0));
  EXPECT_EQ(MapOf(*job), (Ranges{{510, 490}}));
  // 10 bytes from the split and 500 from the parent.
  EXPECT_EQ(job->Downloaded(), 510);
}

// A new connection may take a while to answer; its parent goes on meanwhile and may write into the split's
// range. Those bytes are written twice but downloaded once.
TEST_F(JobContextTest, SplitConfirmedAfterItsParentRanIntoItCountsTheOverlapOnce) {
  // The parent first writes parentFirst bytes, then the split makes its writes, then the parent
  // completes its range. With 600 first, 100 bytes of the split's 500 were already obtained, so
  // only 400 are new and the total is 1000. Written as 50, 30 and 420, the first two blocks lie
  // wholly in the overlap and the third adds 400.
  const struct {
    const char* name;
    int64_t parentFirst;  // the parent's bytes before the split's first write (the split starts at 500)
    std::vector<int64_t> splitWrites;
  } cases[] = {
      {"parent stopped short of the split", 400, {500}},
      {"parent reached the split exactly", 500, {500}},
      {"parent ran into the split", 600, {500}},
      {"overlap spread over the split's writes", 600, {50, 30, 420}},
      {"parent ran through the whole split", 1000, {200, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    job->AddSegment(0, 0, 1000);
    int64_t position = 0;
    int64_t remaining = 0;
    ASSERT_TRUE(job->AcquireSegment(1, position, remaining));
    ASSERT_EQ(position, 500);
    job->AdvanceSegment(0, c.parentFirst);
    for (const int64_t written : c.splitWrites) job->AdvanceSegment(1, written);
    // Once the split is confirmed the parent ends at 500, so it only writes what is missing up to
    // there: 100 bytes after 400, and none when it had already reached or passed the split.
    job->AdvanceSegment(0, 500 - std::min<int64_t>(c.parentFirst, 500));
    EXPECT_EQ(job->Downloaded(), 1000);
  }
}

// A worker stopped just after the last byte of its range gives the range up instead of finishing it.
TEST_F(JobContextTest, ARangeFetchedToItsEndIsDoneEvenWhenItsWorkerGivesItUp) {
  auto job = MakeJob();
  Lay(*job, {{0, 500}, {500, 500, true}});
  job->AdvanceSegment(100, 500);
  job->ReleaseSegment(100);
  // Only the second range is free. If the completed one counted too, a new worker could be given a
  // range of 0 bytes.
  EXPECT_EQ(job->FreeSegmentCount(), 1);
  EXPECT_EQ(MapOf(*job), (Ranges{{500, 500}}));
  int64_t position = 0;
  int64_t remaining = 0;
  ASSERT_TRUE(job->AcquireSegment(1, position, remaining));
  EXPECT_EQ(position, 500);
  EXPECT_EQ(remaining, 500);
}

// Position and count follow different rules. The position moves by the full block, since it tells
// the worker where it stands, while the byte count grows only by what lies inside the range.
TEST_F(JobContextTest, AdvanceCountsOnlyBytesInsideTheSegment) {
  struct Case {
    const char* name;
    int64_t remaining;
    std::vector<int64_t> writes;
    int64_t position;
    int64_t left;
    int64_t downloaded;
  };
  // For the block past the end, 60 + 60 moves the position from 1000 to 1120, but the range held
  // 100 bytes, so 100 are counted. With an unknown size there is no end to cut at: -1 stays and
  // all 600 bytes count.
  const Case cases[] = {
      {"inside the range", 1000, {300, 200}, 1500, 500, 500},
      {"a block past the end", 100, {60, 60}, 1120, 0, 100},
      {"already finished", 100, {100, 50}, 1150, 0, 100},
      {"unknown size", -1, {300, 300}, 1600, -1, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    job->AddSegment(4, 1000, c.remaining);
    Manager::SegmentPosition at;
    for (int64_t written : c.writes) at = job->AdvanceSegment(4, written);
    EXPECT_EQ(at.position, c.position);
    EXPECT_EQ(at.remaining, c.left);
    EXPECT_EQ(job->Downloaded(), c.downloaded);
  }

  auto job = MakeJob();
  job->AddSegment(4, 0, 1000);
  // Worker 5 owns nothing. It gets an empty position, and its 300 bytes must not be charged to
  // worker 4 or to the job.
  const Manager::SegmentPosition none = job->AdvanceSegment(5, 300);
  EXPECT_EQ(none.position, 0);
  EXPECT_EQ(none.remaining, 0);
  EXPECT_EQ(job->Downloaded(), 0);
  EXPECT_EQ(MapOf(*job), (Ranges{{0, 1000}}));
}

// Once the segments are all below the threshold no split is possible, so new workers are useful
// only for free ranges. Otherwise growth goes up to the connection limit, which is 5 with the
// default parameters.
TEST_F(JobContextTest, GrowthCountsFreeRangesOnceEverySegmentIsSmall) {
  struct Case {
    const char* name;
    std::vector<Range> layout;
    int32_t threadsToAdd;
  };
  // In the second case the ranges of 50, 60 and 10 bytes are all small and two are free, hence 2.
  // A single large range, or one of unknown size, brings back the full 5.
  const Case cases[] = {
      {"one small range", {{0, 50}}, 0},
      {"small owned and small free", {{0, 50}, {50, 60, true}, {200, 10, true}}, 2},
      {"a large range", {{0, 50}, {100, 500}}, 5},
      {"exactly the threshold is large", {{0, kMinBytes}}, 5},
      {"unknown size is large", {{0, -1}}, 5},
      {"no segment counts as small", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    // Before the first segment or advance the job makes no claim about small ranges, so the whole
    // limit is open.
    EXPECT_EQ(job->ThreadsToAdd(), 5);
    Lay(*job, c.layout);
    job->AdvanceSegment(99, 0);  // no segment of its own; the flag is worked out all the same
    EXPECT_EQ(job->ThreadsToAdd(), c.threadsToAdd);
  }
}

// The parent lays its range when the answer's length is known; a body that comes after the header must not
// leave a file too small to split open to a further connection meanwhile.
TEST_F(JobContextTest, TheParentsRangeDecidesGrowthBeforeItsFirstBytes) {
  struct Case {
    const char* name;
    int64_t size;
    int32_t threadsToAdd;
  };
  const Case cases[] = {
      {"too small to split", 20, 0},
      {"large enough to split", 10 * kMinBytes, 5},
      {"unknown size", -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No advance is made here: adding the segment must itself settle whether growth makes sense.
    EXPECT_EQ(MakeJobOfOneRange(c.size)->ThreadsToAdd(), c.threadsToAdd);
  }
}

TEST_F(JobContextTest, GetDownloadMapOfAJobThatCannotResume) {
  auto job = MakeJob();
  Lay(*job, {{0, 300}, {300, 200, true}});
  int64_t rest = 0;
  EXPECT_EQ(MapOf(*job, &rest), (Ranges{{0, 300}, {300, 200}}));
  // The ranges are listed even so; only the sum is withheld as -1. Turning the flag on is enough
  // to get 300 + 200 = 500 from the same segments.
  EXPECT_EQ(rest, -1);
  job->SetResumable(true);
  MapOf(*job, &rest);
  EXPECT_EQ(rest, 500);
}

// The limit is divided by the number of workers, rounded down, and then kept between 1 and
// INT32_MAX. For 10000 over 3 that gives 3333; for 3 over 5 the quotient 0 becomes 1.
TEST_F(JobContextTest, SplitSpeedLimitSharesTheLimit) {
  struct Case {
    const char* name;
    int workers;
    uint32_t limit;
    bool limited;
    int32_t budget;
  };
  const Case cases[] = {
      {"integer share", 3, 10000, true, 3333},
      {"one worker", 1, 5000, true, 5000},
      {"fewer bytes than workers still limits", 5, 3, true, 1},
      {"one byte per second", 3, 1, true, 1},
      {"more than a signed budget holds", 1, UINT32_MAX, true, INT32_MAX},
      {"0 lifts the limit", 2, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    std::vector<std::shared_ptr<RecordingWorker>> workers;
    for (int i = 0; i < c.workers; ++i) {
      workers.push_back(AddWorker(*job));
      // Starts each worker as limited with an impossible amount, so the last case proves that the
      // limit was really lifted and that no share of 0 was granted.
      workers.back()->GrantBudget(-1);
    }
    job->SplitSpeedLimit(c.limit);
    for (const auto& worker : workers) {
      EXPECT_EQ(worker->limited, c.limited);
      EXPECT_EQ(worker->budget, c.budget);
    }
  }
}

TEST_F(JobContextTest, LoweredLimitStopsTheNewestWorkers) {
  auto job = MakeJob();
  std::vector<std::shared_ptr<RecordingWorker>> workers;
  for (int i = 0; i < 5; ++i) workers.push_back(AddWorker(*job));
  // Parameters are handed out as a copy, so the lower limit takes effect only once the copy is set
  // back.
  DownloadEntity lowered = job->Current();
  lowered.threadsCount = 2;
  job->SetCurrent(lowered);

  // Two allowed minus five running gives -3. The same negative number goes to StopThreads, which
  // stops workers 4, 3 and 2 with state 0 and leaves the two oldest.
  EXPECT_EQ(job->ThreadsToAdd(), -3);
  job->StopThreads(-3);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(workers[i]->stops, i < 2 ? std::vector<int32_t>{} : std::vector<int32_t>{0}) << "worker " << i;
}

TEST_F(JobContextTest, StopThreadsCountsWorkersAlreadyStopping) {
  struct Case {
    const char* name;
    std::vector<int> alreadyStopping;
    int32_t n;
    // Includes calls made by the test itself: worker 4 shows 1 from its own earlier stop, not from
    // the job.
    std::vector<size_t> stopCalls;  // per worker 0..4
  };
  // With worker 4 already stopping, two steps use up worker 4 without a second call and then stop
  // worker 3. Ignoring it would stop worker 2 as well and leave one worker too few.
  const Case cases[] = {
      {"newest stopping counts as a step", {4}, 2, {0, 0, 0, 1, 1}},
      {"more steps than workers", {}, 9, {1, 1, 1, 1, 1}},
      {"zero steps", {}, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MakeJob();
    std::vector<std::shared_ptr<RecordingWorker>> workers;
    for (int i = 0; i < 5; ++i) workers.push_back(AddWorker(*job));
    for (int i : c.alreadyStopping) workers[i]->Stop(0);
    job->StopThreads(c.n);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(workers[i]->stops.size(), c.stopCalls[i]) << "worker " << i;
  }
}

TEST_F(JobContextTest, LimitedCreationReportsOnceEachTimeTwoWorkersAreReached) {
  // While the handler reports the limitation, the job aims at two workers instead of its usual
  // limit, so 1 worker gives 1 to add and 3 give -1.
  ON_CALL(handler, IsThreadCreationLimited(kJob, _)).WillByDefault(Return(true));
  int events = 0;
  // Counted in a variable and not with Times, because the test needs to know at which step each
  // event came.
  EXPECT_CALL(handler, OnThreadCreateLimitatio(kJob)).WillRepeatedly([&events](uint32_t) { ++events; });

  struct Step {
    int workers;
    int32_t threadsToAdd;
    int eventsSoFar;
  };
  // The event needs a change to two workers: asking with 1 or 3 workers arms it, and the next
  // question with exactly 2 sends it. Repeating the question at 2 sends nothing more.
  const Step steps[] = {
      {2, 0, 0},  // not armed yet
      {1, 1, 0},  // arms
      {2, 0, 1},
      {2, 0, 1},  // reported once
      {3, -1, 1},
      {2, 0, 2},
  };
  auto job = MakeJob();
  std::vector<std::shared_ptr<RecordingWorker>> workers;
  for (const Step& step : steps) {
    while (static_cast<int>(workers.size()) < step.workers) workers.push_back(AddWorker(*job));
    while (static_cast<int>(workers.size()) > step.workers) {
      job->RemoveThread(workers.back()->ThreadNumber());
      workers.pop_back();
    }
    // Asked once per step and before the events are compared, so an event raised by this call
    // belongs to its own step.
    EXPECT_EQ(job->ThreadsToAdd(), step.threadsToAdd) << step.workers << " workers";
    EXPECT_EQ(events, step.eventsSoFar) << step.workers << " workers";
  }
}

TEST_F(JobContextTest, SetStateStopsEveryWorkerAndBlocksGrowth) {
  // State 13 is stored as 3, and the workers too are stopped with 3; the other values pass through
  // unchanged.
  const std::pair<int32_t, int32_t> cases[] = {{3, 3}, {4, 4}, {10, 10}, {13, 3}};
  for (const auto& [asked, stored] : cases) {
    SCOPED_TRACE(asked);
    auto job = MakeJob();
    auto first = AddWorker(*job);
    auto second = AddWorker(*job);
    // Growth can be switched on only while a job is starting or running. Without this state the
    // later check for false would hold even if SetState did nothing.
    job->StoreState(Manager::JOB_RUNNING);
    job->SetGrowthAllowed(true);
    ASSERT_TRUE(job->GrowthAllowed());

    job->SetState(asked);
    EXPECT_EQ(job->State(), stored);
    EXPECT_FALSE(job->GrowthAllowed());
    EXPECT_EQ(first->stops, std::vector<int32_t>{stored});
    EXPECT_EQ(second->stops, std::vector<int32_t>{stored});
  }
}

// Uses a new job per state, so a flag set in one case cannot show up in the next. In the refusing
// states the request is ignored without an error.
TEST_F(JobContextTest, GrowthFlagChangesOnlyWhileStartingOrRunning) {
  using namespace Manager;
  const std::pair<JobState, bool> cases[] = {{JOB_CREATED, false},  {JOB_STARTING, true}, {JOB_RUNNING, true},
                                             {JOB_STOPPING, false}, {JOB_QUEUED, false},  {JOB_STOPPED, false}};
  for (const auto& [state, allowed] : cases) {
    SCOPED_TRACE(state);
    auto job = MakeJob();
    job->StoreState(state);
    job->SetGrowthAllowed(true);
    EXPECT_EQ(job->GrowthAllowed(), allowed);
  }
}

TEST_F(JobContextTest, OpenFileSharesOneHandlerPerPathAndLogsTheFirstOpen) {
  TestSupport::TempDir dir("jobcontext");
  DownloadEntity parameters;
  parameters.targetPath = dir.pathOf("missing/a.part");
  auto job = MakeJob(parameters);
  const std::string first = dir.pathOf("a.part");
  // Because this method now has an expectation, a log message for the later file b.part would fail
  // the test too: only the first successful open is logged.
  EXPECT_CALL(handler, OnProtocolLogMsg(kJob, 0, EventsHandling::JOBLOG_OPENING_FILE, std::string_view(first), 0))
      .Times(1);

  // A failed first open keeps no handler and logs nothing.
  EXPECT_THROW(job->OpenFile(true), std::ios_base::failure);
  // With no handler kept from the failed open, a write must raise an error; otherwise the bytes
  // would be lost silently.
  EXPECT_THROW(job->WriteAt(0, "x", 1), std::ios_base::failure);

  parameters.targetPath = first;
  job->SetCurrent(parameters);
  const FileIO::FileRef opened = job->OpenFile(true);
  // The path is unchanged, so the same handler comes back whatever the argument says, and workers
  // share one open file.
  EXPECT_EQ(job->OpenFile(false).get(), opened.get());
  job->WriteAt(3, "xyz", 3);
  // Writing at offset 3 leaves a gap that reads as three zero bytes. The explicit length 6 is
  // needed, since the literal would otherwise end at its first zero.
  EXPECT_EQ(TestSupport::ReadFileBytes(first), std::string("\0\0\0xyz", 6));

  // A redirect that moves the target gives a new handler; a failed open keeps the current one.
  DownloadEntity moved = parameters;
  moved.targetPath = dir.pathOf("b.part");
  job->SetPending(moved);
  // The pending parameters count only once they are active; until then OpenFile would go on using
  // the current target.
  job->SetPendingActive(true);
  const FileIO::FileRef second = job->OpenFile(true);
  EXPECT_NE(second.get(), opened.get());
  EXPECT_EQ(second->path, moved.targetPath);
  moved.targetPath = dir.pathOf("missing/c.part");
  job->SetPending(moved);
  EXPECT_THROW(job->OpenFile(false), std::ios_base::failure);
  // Lands in b.part, which shows that the failed open did not replace or close the handler in use.
  job->WriteAt(0, "b", 1);
  EXPECT_EQ(TestSupport::ReadFileBytes(dir.pathOf("b.part")), "b");

  job->ReleaseFile();
  EXPECT_THROW(job->WriteAt(0, "c", 1), std::ios_base::failure);
}

TEST_F(JobContextTest, CollectThreadProgressTakesEachWorkersBytesOnce) {
  auto job = MakeJob();
  auto first = AddWorker(*job);
  auto second = AddWorker(*job);
  first->bytesSinceReport = 100;
  second->bytesSinceReport = 250;
  // The whole seconds of the run as the call may have seen them: normally 2, more on a stalled machine.
  const auto secondsSince = [](JobContext::Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(JobContext::Clock::now() - start).count();
  };
  // Half a second above 2, so that a short delay does not change the whole seconds the speed is
  // computed from.
  job->runStart = JobContext::Clock::now() - std::chrono::milliseconds(2500);
  const int64_t secondsBefore = secondsSince(*job->runStart);

  // Filled beforehand with a foreign entry, to show that the list is replaced and not appended to.
  std::vector<EventsHandling::ThreadProgressEntry> progress{{7, 7, 7}};
  int64_t speed = -1;
  job->CollectThreadProgress(progress, speed);
  const int64_t secondsAfter = secondsSince(*job->runStart);
  // Must stop the test on failure, since the next lines index both entries.
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].order, 0);
  EXPECT_EQ(progress[0].size_per_loop, 100);
  EXPECT_EQ(progress[1].order, 1);
  EXPECT_EQ(progress[1].size_per_loop, 250);
  EXPECT_EQ(progress[1].rest_distance, 0);
  EXPECT_EQ(first->bytesSinceReport, 0);
  EXPECT_EQ(job->runBytes, 350);
  // An average over the whole seconds of the run: 350 / 2 unless the machine stalled meanwhile.
  EXPECT_LE(speed, 350 / secondsBefore);
  // The call read the clock somewhere between the two measurements, so its divisor lies between
  // them. Normally both are 2 and the speed is exactly 175.
  EXPECT_GE(speed, 350 / secondsAfter);

  second->bytesSinceReport = 50;
  job->CollectThreadProgress(progress, speed);
  // A worker without new bytes keeps its entry with 0. The run total still grows by the other's
  // 50, from 350 to 400.
  EXPECT_EQ(progress[0].size_per_loop, 0);
  EXPECT_EQ(progress[1].size_per_loop, 50);
  EXPECT_EQ(job->runBytes, 400);

  job->runStart = JobContext::Clock::now();
  job->CollectThreadProgress(progress, speed);
  // Checked after the call: if less than a second has passed even now, the call saw 0 whole
  // seconds too. It must then report 0 and not divide by zero.
  if (secondsSince(*job->runStart) == 0) {
    EXPECT_EQ(speed, 0);  // first second of a run
  }

  job->runStart.reset();
  job->CollectThreadProgress(progress, speed);
  EXPECT_EQ(speed, 0);  // no run started
}

TEST_F(JobContextTest, ResetRunDataForgetsTheRunButKeepsFileWorkersAndParameters) {
  TestSupport::TempDir dir("jobcontext");
  DownloadEntity parameters;
  parameters.url = "http://example.com/a.bin";
  parameters.targetPath = dir.pathOf("a.part");
  parameters.fileSize = 1000;
  // 200 of 1000 bytes are missing, which makes the job resumable with 800 bytes done, so the reset
  // has something to clear.
  parameters.downloadMap = {{0, 200}};
  parameters.remoteDate.tm_mday = 1;
  parameters.remoteDate.tm_year = 120;
  auto job = MakeJob(parameters);
  AddWorker(*job);
  job->OpenFile(true);
  job->AdvanceSegment(42, 0);  // every segment small
  job->retryCount = 3;
  job->threadErrorCount = 2;
  job->runBytes = 10;
  job->activeTime = std::chrono::seconds(5);
  job->SetPending(parameters);
  job->SetPendingActive(true);
  // Preconditions: without them the checks after the reset could pass on a job that never had this
  // data.
  ASSERT_TRUE(job->Resumable());
  ASSERT_FALSE(job->RemoteDate().is_not_a_date_time());

  job->ResetRunData();
  // Starts at 0 so that the -1 below must come from the job.
  int64_t rest = 0;
  EXPECT_EQ(MapOf(*job, &rest), Ranges{});
  EXPECT_EQ(rest, -1);
  EXPECT_FALSE(job->Resumable());
  EXPECT_EQ(job->ExpectedSize(), 0);
  EXPECT_EQ(job->Downloaded(), 0);
  EXPECT_EQ(job->retryCount, 0);
  EXPECT_EQ(job->threadErrorCount, 0);
  EXPECT_EQ(job->runBytes, 0);
  EXPECT_EQ(job->activeTime.count(), 0);
  EXPECT_FALSE(job->PendingActive());
  EXPECT_TRUE(job->RemoteDate().is_not_a_date_time());
  EXPECT_EQ(job->ThreadsToAdd(), 4);  // no longer "all small"

  EXPECT_EQ(job->ThreadCount(), 1);
  EXPECT_EQ(job->Current().url, parameters.url);
  // Works without another OpenFile, so the handler opened before the reset is still held.
  job->WriteAt(0, "k", 1);
  EXPECT_EQ(TestSupport::ReadFileBytes(parameters.targetPath), "k");
}

TEST_F(JobContextTest, AccumulateActiveTimeAddsTheRun) {
  auto job = MakeJob();
  job->activeTime = std::chrono::seconds(1);
  // Without a start time there is nothing to add, but the stop time is recorded all the same.
  job->AccumulateActiveTime();  // no run started
  EXPECT_EQ(job->activeTime, std::chrono::seconds(1));
  EXPECT_TRUE(job->lastStopTime.has_value());

  job->runStart = JobContext::Clock::now() - std::chrono::seconds(2);
  job->AccumulateActiveTime();
  EXPECT_GE(job->activeTime, std::chrono::seconds(3));
  // Measured after the call, so it cannot be less than what the call added. The start time must
  // still be set here: accumulating does not clear it.
  EXPECT_LE(job->activeTime, std::chrono::seconds(1) + (JobContext::Clock::now() - *job->runStart));
  EXPECT_LE(*job->lastStopTime, JobContext::Clock::now());
}

TEST_F(JobContextTest, ParameterCopiesFollowTheRedirectState) {
  DownloadEntity parameters;
  parameters.url = "http://a.example/file";
  parameters.cookies = {"a=1"};
  auto job = MakeJob(parameters);
  DownloadEntity redirected = parameters;
  redirected.url = "http://b.example/file";

  job->SetPending(redirected);
  EXPECT_EQ(job->ActiveParameters().url, parameters.url);
  job->SetPendingActive(true);
  EXPECT_EQ(job->ActiveParameters().url, redirected.url);

  // Changes the current parameters only. The redirect copy made earlier keeps its own value, and
  // it is the active one at this point.
  job->SetSuspended(false);
  EXPECT_TRUE(job->ActiveParameters().startSuspended);
  EXPECT_FALSE(job->Current().startSuspended);

  // The event runs on the monotonic clock, so is its time-out.
  const ACE_Time_Value_T<ACE_Monotonic_Time_Policy> noWait(0);
  // A relative wait of 0 only polls: -1 means not signalled yet, 0 means signalled.
  EXPECT_EQ(job->RedirectAnswered().wait(&noWait, 0), -1);
  // Stores the cookies in the pending parameters and signals the event, so a thread waiting for
  // the answer finds them there. The current cookies stay as they were.
  job->SetRedirectCookies({"b=2", "c=3"});
  EXPECT_EQ(job->RedirectAnswered().wait(&noWait, 0), 0);
  EXPECT_EQ(job->Pending().cookies, (std::vector<std::string>{"b=2", "c=3"}));
  EXPECT_EQ(job->Current().cookies, parameters.cookies);
}

// Each Post call must reach its handler method once, with the job's id in front and the other
// arguments unchanged.
TEST_F(JobContextTest, EventsCarryTheJobId) {
  auto job = MakeJob();
  const std::vector<EventsHandling::FtpFolderEntry> listing{{"a.bin", 10, "Jan 12 2020"}};
  EXPECT_CALL(handler, OnProtocolLogMsg(kJob, 3, EventsHandling::JOBLOG_HTTP_REQUEST_SENT,
                                        std::string_view("GET / HTTP/1.1"), 0));
  EXPECT_CALL(handler, OnProtocolSizeKnew(kJob, 1000));
  EXPECT_CALL(handler, OnGetRedirectUrl(kJob, std::string_view("http://b/"), true));
  EXPECT_CALL(handler, OnUpdateFtpFolderList(kJob, testing::SizeIs(1)));
  EXPECT_CALL(handler, OnContentDsposition(kJob, 0, 0, std::string_view("a.bin")));
  // The handler answers through the two references. What it writes must arrive in the caller's
  // strings, and its result must be passed on.
  EXPECT_CALL(handler, RequestCredentials(kJob, _, _))
      .WillOnce([](uint32_t, std::string& user, std::string& password) {
        user = "u";
        password = "p";
        return true;
      });

  job->PostLogMessage(3, EventsHandling::JOBLOG_HTTP_REQUEST_SENT, "GET / HTTP/1.1", 0);
  job->PostSizeKnown(1000);
  job->PostRedirectUrl("http://b/", true);
  job->PostFtpFolderList(listing);
  job->PostContentDisposition(0, 0, "a.bin");
  std::string user;
  std::string password;
  EXPECT_TRUE(job->AskCredentials(user, password));
  EXPECT_EQ(user, "u");
  EXPECT_EQ(password, "p");
}

}  // namespace
