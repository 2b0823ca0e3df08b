#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ace/Manual_Event.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MockEventHandler.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/GenericThread.h"
#include "RavlinCore/JobContext.h"
#include "StandInJob.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using Manager::JobContext;

// Only its counters and number are used here.
class IdleWorker : public Threads::GenericThread {
 public:
  explicit IdleWorker(JobContext& job) : GenericThread(false, nullptr, job, job.jobId) {}
  int32_t Run() override { return 0; }
  using GenericThread::NoteReceived;
};

// A parent and seven children download one file through the job at once, the way the HTTP workers
// do: take a range, write it block by block, advance, finish, take the next range. A progress pass
// collects the byte counts meanwhile. Every byte must land exactly where it belongs.
TEST(JobContextConcurrencyTest, SplittingWorkersWriteTheWholeFile) {
  constexpr int64_t kSize = 2 * 1024 * 1024 + 12345;  // odd, so that splits leave odd halves
  constexpr int kChildren = 7;
  constexpr int kMaxBlocks = 100000;  // per worker; far more than a worker needs
  const int64_t savedMinBytes = EngineSettings::Instance()->Snapshot()->minBytesPerNewThread;
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.minBytesPerNewThread = 16 * 1024; });

  TestSupport::TempDir dir("jobcontext");
  const std::string source = TestSupport::RandomBytes(kSize, 7);
  DownloadEntity parameters;
  parameters.targetPath = dir.pathOf("file.part");
  parameters.threadsCount = kChildren + 1;
  ACE_Manual_Event speedEvent;
  testing::NiceMock<TestSupport::MockEventHandler> handler;
  TestSupport::StandInJob job(1, speedEvent, handler, parameters);
  std::mutex managerLock;  // what the thread manager holds around every change of the workers list

  // The parent learned the size: one segment for the whole file, which grows as bytes arrive.
  auto parent = std::make_shared<IdleWorker>(job);
  job.AddThread(parent);
  const FileIO::FileRef file = job.OpenFile(true);
  job.AddSegment(parent->ThreadNumber(), 0, kSize);
  job.CheckRoomFor(kSize);

  std::atomic<int64_t> written{0};
  std::atomic<int> acquired{0};
  auto download = [&](IdleWorker& worker, int64_t position, int64_t remaining, std::mt19937& random) {
    for (int block = 0; remaining > 0 && block < kMaxBlocks; ++block) {
      // The local remaining count may be stale after a split: the overshoot rewrites a neighbour's bytes
      // with the same content, as a real worker would.
      const int64_t length = std::min<int64_t>(remaining, std::uniform_int_distribution<int64_t>(1, 8192)(random));
      job.WriteAt(position, source.data() + position, static_cast<size_t>(length));
      worker.NoteReceived(length);
      written += length;
      const Manager::SegmentPosition at = job.AdvanceSegment(worker.ThreadNumber(), length);
      position = at.position;
      remaining = at.remaining;
      std::this_thread::yield();
    }
    EXPECT_TRUE(job.FinishSegment(worker.ThreadNumber()));
  };

  std::latch start(kChildren + 2);
  std::atomic<bool> finished{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    std::mt19937 random(1);
    start.arrive_and_wait();
    // On a busy machine the parent could otherwise write the whole file before any child runs, and
    // nothing would be split at all. Bounded: the children may legitimately find nothing to take.
    for (int wait = 0; wait < 5000 && acquired < kChildren; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    download(*parent, 0, kSize, random);
  });
  for (int i = 0; i < kChildren; ++i) {
    threads.emplace_back([&, i] {
      auto child = std::make_shared<IdleWorker>(job);
      {
        std::lock_guard lock(managerLock);
        job.AddThread(child);
      }
      std::mt19937 random(100 + i);
      start.arrive_and_wait();
      int64_t position = 0;
      int64_t remaining = 0;
      for (int range = 0; range < kMaxBlocks && job.AcquireSegment(child->ThreadNumber(), position, remaining);
           ++range) {
        ++acquired;
        download(*child, position, remaining, random);
      }
    });
  }
  int64_t collected = 0;
  std::vector<EventsHandling::ThreadProgressEntry> progress;
  int64_t speed = 0;
  auto collect = [&] {
    std::lock_guard lock(managerLock);
    job.CollectThreadProgress(progress, speed);
    for (const auto& entry : progress) collected += entry.size_per_loop;
  };
  std::thread reporter([&] {
    start.arrive_and_wait();
    for (int pass = 0; pass < 100000 && !finished; ++pass) {
      collect();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (auto& thread : threads) thread.join();
  finished = true;
  reporter.join();
  collect();

  EXPECT_EQ(TestSupport::ReadFileBytes(parameters.targetPath), source);
  std::vector<DownloadNode> map;
  job.GetDownloadMap(map);
  EXPECT_TRUE(map.empty());
  EXPECT_GE(acquired, kChildren);
  EXPECT_GE(job.Downloaded(), kSize);
  EXPECT_EQ(collected, written);
  EXPECT_EQ(job.runBytes, written);

  EngineSettings::Instance()->Update([&](EngineSettingsValues& v) { v.minBytesPerNewThread = savedMinBytes; });
}

}  // namespace
