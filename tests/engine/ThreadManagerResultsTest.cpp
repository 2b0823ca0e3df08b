#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/Exceptions.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using TestSupport::Eventually;
using TestSupport::FakeWorker;
using Threads::WorkerRole;

class ThreadManagerResultsTest : public TestSupport::ManagerFixture {
 protected:
  void RetryCount(int32_t count, int32_t delaySeconds = 0) {
    EngineSettings::Instance()->Update([&](EngineSettingsValues& values) {
      values.errorRetryCount = count;
      values.retryDelaySeconds = delaySeconds;
    });
  }
};

// How the last worker's status ends a job (one retry allowed in all, so resumable ends show at once).
TEST_F(ThreadManagerResultsTest, EveryResultClassEndsTheJobItsWay) {
  RetryCount(1);
  const struct {
    uint32_t job;  // the first worker returns this status
    int32_t status;
    uint32_t state;
    Strings events;  // after "Added 1", "StartParent"
  } cases[] = {
      {100, Exceptions::STATUS_DONE, Manager::JOB_COMPLETED, {"ThreadSuccess 0 1", "Completed 0 0"}},
      {101, Exceptions::STATUS_DOWNLOADUP_NO, Manager::JOB_COMPLETED, {"ThreadSuccess 0 1", "Completed 0 0"}},
      // Stopped by itself while running: the slot is given back and the stop reported.
      {102, Exceptions::STATUS_STOPPED, Manager::JOB_STOPPED, {"ThreadSuccess 0 1", "Stopped"}},
      {103,
       Exceptions::STATUS_PROTOCOL_UNEXPECTED_RESPONSE,
       Manager::JOB_FAILED,
       {"ThreadSuccess 0 0", "Critical 0 6 404"}},
      {104,
       Exceptions::STATUS_TLS_VERIFY_FAILED,
       Manager::JOB_FAILED,
       {"ThreadSuccess 0 0", "Critical 0 30 404"}},
      {105, -3, Manager::JOB_FAILED, {"ThreadSuccess 0 0", "Critical 0 -3 404"}},
      {106, 999, Manager::JOB_FAILED, {"ThreadSuccess 0 0", "Critical 0 999 404"}},
      {107,
       Exceptions::STATUS_RECEIVE_ERROR,
       Manager::JOB_TOO_MANY_ERRORS,
       {"ThreadSuccess 0 0", "Critical 0 5 404"}},
      {108,
       Exceptions::STATUS_FTP_LOGIN_DENIDED,
       Manager::JOB_TOO_MANY_ERRORS,
       {"ThreadSuccess 0 0", "Critical 0 129 404"}},
      {109,
       Exceptions::STATUS_FTP_CONNECTION_CLOSED,
       Manager::JOB_TOO_MANY_ERRORS,
       {"ThreadSuccess 0 0", "Critical 0 137 404"}},
      {110,
       Exceptions::STATUS_SOCKS4_RECV_FAILED,
       Manager::JOB_TOO_MANY_ERRORS,
       {"ThreadSuccess 0 0", "Critical 0 23 404"}},
      {111, 28, Manager::JOB_TOO_MANY_ERRORS, {"ThreadSuccess 0 0", "Critical 0 28 404"}},
      // The job starts again with what the redirect left in it.
      {112, Exceptions::STATUS_PROTOCOL_CHANGED, Manager::JOB_RUNNING, {"ThreadSuccess 0 1"}},
      // ... and when that cannot start, the job fails with a report.
      {113, Exceptions::STATUS_PROTOCOL_CHANGED, Manager::JOB_FAILED, {"ThreadSuccess 0 1", "SpawnFail 1"}},
  };
  std::map<uint32_t, int32_t> firstStatus;
  for (const auto& c : cases) firstStatus[c.job] = c.status;
  factory->SetScripter(
      [&firstStatus, made = std::map<int32_t, int>()](WorkerRole, Manager::JobContext& job) mutable {
        FakeWorker::Script script;
        if (made[job.jobId]++ == 0) {
          script.result = firstStatus.at(static_cast<uint32_t>(job.jobId));
          script.setup = [&job](FakeWorker&) {
            job.SetLastErrorCode(404);
            if (job.jobId == 113) {
              DownloadEntity redirected = job.Current();
              redirected.protocol = 7;  // no worker class for it
              job.SetCurrent(redirected);
            }
          };
        }
        return script;
      });
  manager->SetMaxActiveJobs(50, 0);
  for (const auto& c : cases) manager->AddJob(static_cast<int32_t>(c.job), Job());
  for (const auto& c : cases) {
    ASSERT_TRUE(Eventually([&] { return handler->EventsOf(c.job).size() > c.events.size() + 1; })) << c.job;
    EXPECT_TRUE(StateBecomes(c.job, c.state)) << c.job;
  }
  SomeTurns();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    // Added with state 1 or 5, depending on whether an earlier job still ran.
    Strings expected = {"StartParent"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    Strings events = handler->EventsOf(c.job);
    EXPECT_EQ(events.front().rfind("Added ", 0), 0u);
    events.erase(events.begin());
    EXPECT_EQ(events, expected);
  }
  EXPECT_EQ(factory->WorkersOf(112).size(), 2u);
}

// With one run allowed, every status of the resumable class uses up the retries (state 12) and every
// other error status fails the job (state 8).
TEST_F(ThreadManagerResultsTest, EveryErrorStatusFallsInItsClass) {
  RetryCount(1);
  const std::set<int32_t> resumable = {2, 3, 4, 5, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 28, 129, 137};
  const std::set<int32_t> critical = {6,  7,  8,  9,  10, 11,  12,  18,  19,  26,  27, 29,
                                      30, 65, 69, 70, 131, 133, 138, 139, 255, -1, -70};
  constexpr int32_t kBase = 1000;  // a job's id is kBase + the status its worker returns
  factory->SetScripter([](WorkerRole, Manager::JobContext& job) {
    FakeWorker::Script script;
    script.result = job.jobId - kBase;
    return script;
  });
  manager->SetMaxActiveJobs(100, 0);
  for (const auto* statuses : {&resumable, &critical}) {
    for (const int32_t status : *statuses) manager->AddJob(kBase + status, Job());
  }
  for (const auto* statuses : {&resumable, &critical}) {
    const uint32_t state = statuses == &resumable ? Manager::JOB_TOO_MANY_ERRORS : Manager::JOB_FAILED;
    for (const int32_t status : *statuses) EXPECT_TRUE(StateBecomes(kBase + status, state)) << status;
  }
}

TEST_F(ThreadManagerResultsTest, ResumableFailuresClimbTheRetryLadder) {
  RetryCount(3);
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.result = Exceptions::STATUS_CONNECT_ERROR;
    return script;
  });
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("Critical 1 0 3 0"));
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent", "ThreadSuccess 0 0", "Resumable 0 3",
                                           "StartParent", "ThreadSuccess 0 0", "Resumable 0 3", "StartParent",
                                           "ThreadSuccess 0 0", "Critical 0 3 0"}));
  EXPECT_EQ(State(1), Manager::JOB_TOO_MANY_ERRORS);

  // StartJob keeps the retries used: one more run, then the end at once.
  manager->StartJob(1);
  ASSERT_TRUE(handler->WaitForCount("Critical 1 0 3 0", 2));
  EXPECT_EQ(factory->WorkersOf(1).size(), 4u);
  // A resume starts the ladder afresh.
  manager->ResumeJob(1, true);
  ASSERT_TRUE(handler->WaitForCount("Critical 1 0 3 0", 3));
  EXPECT_EQ(factory->WorkersOf(1).size(), 7u);
}

TEST_F(ThreadManagerResultsTest, RetryWaitsItsDelay) {
  RetryCount(2, 1);
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.result = Exceptions::STATUS_ADDR_FAIL;
    return script;
  });
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("Resumable 1 0 2"));
  const auto failed = std::chrono::steady_clock::now();
  EXPECT_EQ(State(1), Manager::JOB_RETRY_WAIT);
  ASSERT_TRUE(handler->WaitForCount("StartParent 1", 2, 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - failed, 900ms);
  ASSERT_TRUE(handler->WaitFor("Critical 1 0 2 0"));
}

// A stop ends a job's wait for its retry: started again and failing again, the job waits for its new retry only,
// and a retry asked for again replaces the one waiting. Job 1's first retry is due in a second, its second in a
// minute; job 2's retry, moved to a second from its failure, runs after job 1's first would have.
TEST_F(ThreadManagerResultsTest, AStopEndsTheWaitForARetryAndEachJobKeepsItsOwn) {
  RetryCount(1000, 1);
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.result = Exceptions::STATUS_CONNECT_ERROR;
    return script;
  });
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("Resumable 1 0 3"));
  manager->StopJob(1);
  ASSERT_TRUE(handler->WaitFor("Stopped 1"));
  RetryCount(1000, 60);
  manager->StartJob(1);
  ASSERT_TRUE(handler->WaitForCount("Resumable 1 0 3", 2));
  manager->AddJob(2, Job());
  ASSERT_TRUE(handler->WaitFor("Resumable 2 0 3"));
  ASSERT_TRUE(manager->ScheduleRetryById(2, 1));
  ASSERT_TRUE(handler->WaitForCount("Resumable 2 0 3", 2));
  const Strings events = handler->EventsOf(1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "StartParent"), 2) << testing::PrintToString(events);
  EXPECT_EQ(State(1), Manager::JOB_RETRY_WAIT);
}

// However its last worker ends, a job the user stopped ends stopped and one the user deleted ends
// deleted: never retried, never failed, never left in the table. The same holds for a job added again
// under the id of a stopped job that was deleted (as the application reloads a task).
TEST_F(ThreadManagerResultsTest, StoppedOrDeletedJobEndsAsAskedWhateverItsLastStatus) {
  const struct {
    bool remove;
    int32_t status;  // the worker's status once told to stop
    const char* success;
    const char* last;
    bool reloaded = false;
  } cases[] = {
      {false, Exceptions::STATUS_STOPPED, "ThreadSuccess 0 1", "Stopped"},
      {false, Exceptions::STATUS_RECEIVE_ERROR, "ThreadSuccess 0 0", "Stopped"},
      {false, Exceptions::STATUS_PROTOCOL_ERROR, "ThreadSuccess 0 0", "Stopped"},
      {true, Exceptions::STATUS_STOPPED, "ThreadSuccess 0 1", "Deleted"},
      {true, Exceptions::STATUS_RECEIVE_ERROR, "ThreadSuccess 0 0", "Deleted"},
      {true, Exceptions::STATUS_PROTOCOL_ERROR, "ThreadSuccess 0 0", "Deleted"},
      {false, Exceptions::STATUS_PROTOCOL_ERROR, "ThreadSuccess 0 0", "Stopped", true},
      {true, Exceptions::STATUS_PROTOCOL_ERROR, "ThreadSuccess 0 0", "Deleted", true},
  };
  std::atomic<int32_t> stopStatus{0};
  factory->SetScripter([&stopStatus](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.stopStatus = stopStatus;
    return script;
  });
  uint32_t job = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(job));
    stopStatus = c.status;
    Strings expected;
    if (c.reloaded) {
      manager->AddJob(static_cast<int32_t>(job), Job(0, true));
      manager->RemoveJob(job);
      expected = {"Added 6", "Deleted"};
    }
    manager->AddJob(static_cast<int32_t>(job), Job());
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(job)));
    if (c.remove) {
      manager->DeleteJob(job, true);
    } else {
      manager->StopJob(job);
    }
    expected.insert(expected.end(), {"Added 1", "StartParent", c.success, c.last});
    const auto ends = static_cast<size_t>(std::count(expected.begin(), expected.end(), c.last));
    ASSERT_TRUE(handler->WaitForCount(std::string(c.last) + " " + std::to_string(job), ends));
    SomeTurns();
    EXPECT_EQ(handler->EventsOf(job), expected);
    EXPECT_EQ(manager->IsUnknownJob(job), c.remove);
    if (!c.remove) {
      EXPECT_EQ(State(job), Manager::JOB_STOPPED);
    }
    EXPECT_EQ(factory->WorkersOf(static_cast<int32_t>(job)).size(), 1u);
    ++job;
  }
}

// A delete while the job restarts (its workers still ending) removes it for good.
TEST_F(ThreadManagerResultsTest, DeleteDuringRestartIsNotRevived) {
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.ignoreStop = true;
    return script;
  });
  manager->AddJob(1, Job());
  const auto worker = factory->Worker(0);
  ASSERT_TRUE(worker);
  manager->ResumeJob(1, false);
  EXPECT_EQ(State(1), Manager::JOB_RESTART_DUE);
  manager->DeleteJob(1, false);
  EXPECT_EQ(State(1), Manager::JOB_DELETING);
  worker->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(handler->WaitFor("Deleted 1"));
  SomeTurns();
  EXPECT_TRUE(manager->IsUnknownJob(1));
  EXPECT_EQ(factory->Count(), 1u);
}

// A job pushed back by a higher priority one, then stopped by the user, stays stopped.
TEST_F(ThreadManagerResultsTest, StopOfPushedBackJobHolds) {
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.ignoreStop = true;
    return script;
  });
  manager->SetMaxActiveJobs(1, 0);
  manager->AddJob(1, Job(5));
  const auto first = factory->Worker(0);
  ASSERT_TRUE(first);
  manager->AddJob(2, Job(1));
  ASSERT_TRUE(Eventually([&] { return manager->IsJobWaiting(1) && first->StopRequested(); }));
  manager->StopJob(1);
  EXPECT_FALSE(manager->IsJobWaiting(1));
  first->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(handler->WaitFor("Stopped 1"));
  const auto second = factory->Worker(1);
  ASSERT_TRUE(second);
  second->Finish(Exceptions::STATUS_DONE);
  ASSERT_TRUE(handler->WaitFor("Completed 2 0 0"));
  SomeTurns();
  EXPECT_EQ(State(1), Manager::JOB_STOPPED);
  EXPECT_EQ(factory->WorkersOf(1).size(), 1u);
}

// Free ranges no connection can take any more (the job lost its ranged answers): the job fails as a
// connection would and its next run starts from 0, instead of holding its slot for good.
TEST_F(ThreadManagerResultsTest, LeftoverRangesOfAJobThatCannotGrowAreRetried) {
  factory->SetScripter([runs = 0](WorkerRole, Manager::JobContext& job) mutable {
    FakeWorker::Script script;
    script.result = Exceptions::STATUS_DONE;
    if (runs++ == 0) {
      // Its own range done, another range given up by a connection that failed.
      script.setup = [&job](FakeWorker& worker) {
        job.AddSegment(worker.ThreadNumber(), 0, 100);
        job.ReleaseSegment(worker.ThreadNumber());
      };
    } else {
      script.setup = [&job](FakeWorker& worker) {
        int64_t position = 0;
        int64_t remaining = 0;
        job.AcquireSegment(worker.ThreadNumber(), position, remaining);
        job.FinishSegment(worker.ThreadNumber());
      };
    }
    return script;
  });
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("Completed 1 0 0"));
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent", "ThreadSuccess 0 1", "Resumable 0 0",
                                           "StartParent", "ThreadSuccess 0 1", "Completed 0 0"}));
  EXPECT_EQ(factory->Worker(1)->role, WorkerRole::Parent);
}

// A first worker whose thread cannot start leaves nothing registered: the job fails with its report.
TEST_F(ThreadManagerResultsTest, WorkerThreadThatCannotStartIsReported) {
  manager.reset();
  Manager::ThreadManagerOptions options;
  options.workerStackSize = size_t{1} << 50;  // more than the address space
  Start(options);
  DownloadEntity stored = Job();
  stored.fileSize = 1000;
  stored.downloadMap = {{0, 1000}};
  manager->AddJob(1, stored);
  manager->AddJob(2, Job());
  ASSERT_TRUE(handler->WaitFor("SpawnFail 1 1"));
  ASSERT_TRUE(handler->WaitFor("SpawnFail 2 1"));
  EXPECT_EQ(factory->Worker(0)->role, WorkerRole::Resumed);
  EXPECT_EQ(State(1), Manager::JOB_FAILED);
  EXPECT_EQ(State(2), Manager::JOB_FAILED);
  int64_t ignored = 0;
  EXPECT_EQ(manager->ActiveJobCount(ignored), 0);
  manager->Shutdown();
  EXPECT_TRUE(manager->WaitTerminated(2s));
}

// However a run ends, the application hears what is missing as the run left it, before the end itself:
// the bytes of the run's last second are not lost. No periodic report comes in this test.
TEST_F(ThreadManagerResultsTest, EveryEndOfARunReportsItsLastMap) {
  manager.reset();
  Start({}, 1h);
  RetryCount(2, 3600);  // a retry is due, not run
  using Ranges = std::vector<std::pair<int64_t, int64_t>>;
  constexpr int32_t kStop = -1;  // the job is stopped instead
  const struct {
    uint32_t job;
    int32_t status;
    int64_t written;  // of the file's 1000 bytes
    std::string end;
    Ranges map;
  } cases[] = {
      {1, Exceptions::STATUS_RECEIVE_ERROR, 300, "Resumable 0 5", {{300, 700}}},
      {2, Exceptions::STATUS_PROTOCOL_ERROR, 300, "Critical 0 65 0", {{300, 700}}},
      {3, kStop, 300, "Stopped", {{300, 700}}},
      {4, Exceptions::STATUS_DONE, 1000, "Completed 1000 1000", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    factory->SetScripter([&c](WorkerRole, Manager::JobContext& job) {
      FakeWorker::Script script;
      script.setup = [&job, &c](FakeWorker& worker) {
        job.SetResumable(true);
        job.SetExpectedSize(1000);
        job.AddSegment(worker.ThreadNumber(), 0, 1000);
        job.AdvanceSegment(worker.ThreadNumber(), c.written);
        if (c.written == 1000) {
          job.FinishSegment(worker.ThreadNumber());
        } else {
          job.ReleaseSegment(worker.ThreadNumber());
        }
      };
      if (c.status != kStop) script.result = c.status;
      return script;
    });
    // One connection: no further worker muddles the run's end.
    manager->AddJob(static_cast<int32_t>(c.job), Job(0, false, 1));
    if (c.status == kStop) {
      ASSERT_TRUE(handler->WaitFor("StartParent 3"));
      factory->WorkersOf(3).at(0)->Answer();  // once it has written its bytes
      manager->StopJob(c.job);
    }
    ASSERT_TRUE(Eventually([&] {
      const Strings events = handler->EventsOf(c.job);
      return std::find(events.begin(), events.end(), c.end) != events.end();
    }));
    const auto reports = handler->ProgressOf(c.job);
    ASSERT_EQ(reports.size(), 1u);
    Ranges map;
    for (const DownloadNode& node : reports[0].map) map.emplace_back(node.start, node.length);
    EXPECT_EQ(map, c.map);
    EXPECT_EQ(reports[0].loaded, c.written);
    EXPECT_EQ(reports[0].rest, 1000 - c.written);
  }
}

// A further worker whose thread cannot start leaves nothing registered: its job still ends, and a job
// started again gets its connection.
TEST_F(ThreadManagerResultsTest, RefusedThreadOfAFurtherWorkerLeavesNothingBehind) {
  manager.reset();
  Manager::ThreadManagerOptions options;
  std::atomic<int> resumedRefusals{1};
  options.startWorkerThread = [&](WorkerRole role, const std::function<int()>& start) {
    if (role == WorkerRole::Child || (role == WorkerRole::Resumed && resumedRefusals-- > 0)) {
      errno = EAGAIN;
      return -1;
    }
    return start();
  };
  Start(options);
  factory->SetScripter([](WorkerRole role, Manager::JobContext& job) {
    FakeWorker::Script script;
    if (role == WorkerRole::Parent) {
      script.setup = [&job](FakeWorker& worker) {
        job.SetResumable(true);
        job.AddSegment(worker.ThreadNumber(), 0, 1 << 30);
      };
    }
    return script;
  });

  // Its children cannot start: once the parent ends, the job is complete.
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 1"));
  factory->Worker(0)->Answer();
  ASSERT_TRUE(handler->WaitFor("SpawnFail 1 2"));
  EXPECT_EQ(manager->LiveWorkerCount(), 1);
  factory->Worker(0)->Finish(Exceptions::STATUS_DONE);
  ASSERT_TRUE(handler->WaitFor("Completed 1 0 0"));

  // A stored job with one connection: its first resumed worker cannot start, the next one can.
  DownloadEntity stored = Job(0, false, 1);
  stored.fileSize = 1000;
  stored.downloadMap = {{0, 1000}};
  manager->AddJob(2, stored);
  ASSERT_TRUE(handler->WaitFor("SpawnFail 2 1"));
  ASSERT_TRUE(StateBecomes(2, Manager::JOB_FAILED));
  manager->StartJob(2);
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  EXPECT_EQ(State(2), Manager::JOB_RUNNING);
  EXPECT_EQ(manager->LiveWorkerCount(), 1);
}

// The manager counts the workers it started whose result it has not handled yet, over all jobs.
TEST_F(ThreadManagerResultsTest, LiveWorkerCountFollowsWorkersAndTheirResults) {
  factory->SetScripter([](WorkerRole role, Manager::JobContext& job) {
    FakeWorker::Script script;
    if (role == WorkerRole::Parent) script.setup = [&job](FakeWorker&) { job.SetResumable(true); };
    return script;
  });
  manager->SetMaxActiveJobs(2, 0);
  EXPECT_EQ(manager->LiveWorkerCount(), 0);
  manager->AddJob(1, Job(0, false, 3));
  manager->AddJob(2, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 1"));
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  factory->WorkersOf(1).at(0)->Answer();
  ASSERT_TRUE(handler->WaitFor("StartChild 1 1"));
  factory->WorkersOf(1).at(1)->Answer();
  ASSERT_TRUE(handler->WaitFor("StartChild 1 2"));
  EXPECT_EQ(manager->LiveWorkerCount(), 4);

  // A failed connection, after which the job may not grow again.
  EngineSettings::Instance()->Update([](EngineSettingsValues& values) { values.maxThreadErrors = 1; });
  factory->WorkersOf(1).at(2)->Finish(Exceptions::STATUS_RECEIVE_ERROR);
  ASSERT_TRUE(handler->WaitFor("ThreadSuccess 1 2 0"));
  EXPECT_EQ(manager->LiveWorkerCount(), 3);
  // A result for a worker the job does not have counts nothing.
  ASSERT_EQ(manager->PostCommand({Manager::COMMAND_WORKER_FINISHED, Exceptions::STATUS_DONE, 2, 9}), 0);
  manager->StopJob(1);
  manager->StopJob(2);
  ASSERT_TRUE(handler->WaitFor("Stopped 1"));
  ASSERT_TRUE(handler->WaitFor("Stopped 2"));
  EXPECT_EQ(manager->LiveWorkerCount(), 0);
}

}  // namespace
