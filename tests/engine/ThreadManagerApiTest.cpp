/*
 * Drives the manager's public operations against jobs in each kind of state: running, queued,
 * suspended, waiting for a retry, and unknown. Scripted fake workers stand in for real transfers,
 * and a recording handler keeps the events as strings that the tests compare per job, in order.
 * The helpers of the fixture bring jobs 1 to 3 into known states, and the tests then act on them
 * by number. Operations on idle jobs are checked right after the call, while those on a running
 * job show their effect only after its worker has been finished.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/Exceptions.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using TestSupport::Eventually;
using TestSupport::FakeWorker;
using Threads::WorkerRole;

class ThreadManagerApiTest : public TestSupport::ManagerFixture {
 protected:
  // Job 1 runs with a held worker; job 2 waits behind it (limit 1).
  void RunningAndQueued() {
    // With one slot, job 1 must have started before job 2 is added, so that job 2 is sure to find
    // the slot taken.
    manager->SetMaxActiveJobs(1, 0);
    manager->AddJob(1, Job());
    ASSERT_TRUE(handler->WaitFor("StartParent 1"));
    manager->AddJob(2, Job());
  }

  // Job 3 waits for its retry, a long delay away (set up before the others). Job 1's worker, once it
  // runs, ends only when the test finishes it.
  void WaitingForRetry() {
    // The delay has to be in place before job 3 fails. At 30 seconds it outlasts the test's own
    // steps, so job 3 does not start again by itself.
    EngineSettings::Instance()->Update([](EngineSettingsValues& values) { values.retryDelaySeconds = 30; });
    // Installed before job 1 exists, because job 1's worker has to be made with ignoreStop set.
    // Tests that use both helpers therefore call this one first, which also lets job 3 run and
    // fail before the limit of one is set.
    factory->SetScripter([](WorkerRole, Manager::JobContext& job) {
      FakeWorker::Script script;
      if (job.jobId == 3) script.result = Exceptions::STATUS_CONNECT_ERROR;
      script.ignoreStop = job.jobId == 1;
      return script;
    });
    manager->AddJob(3, Job());
    ASSERT_TRUE(handler->WaitFor("Resumable 3 0 3"));
    ASSERT_EQ(State(3), Manager::JOB_RETRY_WAIT);
  }
};

TEST_F(ThreadManagerApiTest, StopJobByState) {
  WaitingForRetry();
  RunningAndQueued();
  manager->AddJob(4, Job(0, true));

  manager->StopJob(2);  // queued: at once
  manager->StopJob(3);  // waiting for a retry: at once, and the retry never comes
  manager->StopJob(4);  // already stopped: nothing
  manager->StopJob(1);  // running: once its worker has ended
  // An unknown id is passed over without an exception.
  manager->StopJob(99);
  EXPECT_EQ(handler->EventsOf(2), (Strings{"Added 5", "Stopped"}));
  EXPECT_FALSE(manager->IsJobWaiting(2));
  EXPECT_EQ(State(3), Manager::JOB_STOPPED);
  EXPECT_EQ(handler->EventsOf(3).back(), "Stopped");
  EXPECT_EQ(handler->EventsOf(4), (Strings{"Added 6"}));
  // Gives the loop time to end job 1 wrongly: the checks below prove that something did not
  // happen, so they mean little without this pause.
  SomeTurns();
  EXPECT_EQ(State(1), Manager::JOB_STOPPING);
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent"}));
  factory->WorkersOf(1).at(0)->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(handler->WaitFor("Stopped 1"));
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent", "ThreadSuccess 0 1", "Stopped"}));
  for (const uint32_t job : {1u, 2u, 3u, 4u}) EXPECT_EQ(State(job), Manager::JOB_STOPPED) << job;
}

// Idle jobs are gone when the call returns, whichever flag is passed. The running job stays known
// until its worker's result has been handled.
TEST_F(ThreadManagerApiTest, DeleteJobByState) {
  WaitingForRetry();
  RunningAndQueued();
  manager->AddJob(4, Job(0, true));

  manager->DeleteJob(2, true);
  manager->DeleteJob(3, true);
  manager->DeleteJob(4, false);
  EXPECT_EQ(handler->EventsOf(2), (Strings{"Added 5", "Deleted"}));
  EXPECT_EQ(handler->EventsOf(3).back(), "Deleted");
  EXPECT_EQ(handler->EventsOf(4), (Strings{"Added 6", "Deleted"}));
  for (const uint32_t job : {2u, 3u, 4u}) EXPECT_TRUE(manager->IsUnknownJob(job)) << job;

  manager->RemoveJob(1);
  SomeTurns();
  EXPECT_FALSE(manager->IsUnknownJob(1));  // until its worker has ended
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent"}));
  factory->WorkersOf(1).at(0)->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(handler->WaitFor("Deleted 1"));
  EXPECT_TRUE(manager->IsUnknownJob(1));
  // An unknown id yields UINT32_MAX as its state instead of an exception.
  EXPECT_EQ(manager->GetJobState(1), UINT32_MAX);
}

TEST_F(ThreadManagerApiTest, ResumeStartsASuspendedOrRetryWaitingJob) {
  WaitingForRetry();
  manager->AddJob(4, Job(0, true));
  // Drops the script that makes job 3 fail. Otherwise its resumed run would end in a connect error
  // again.
  factory->SetScripter({});

  manager->ResumeJob(3, true);  // no 30 s wait
  manager->ResumeJob(4, true);
  // The count is 2 because job 3's failed first run has already reported a start.
  ASSERT_TRUE(handler->WaitForCount("StartParent 3", 2));
  ASSERT_TRUE(handler->WaitFor("StartParent 4"));
  EXPECT_EQ(handler->EventsOf(4), (Strings{"Added 6", "Resumed", "StartParent"}));
  // For an unknown id the second argument decides: true throws, false returns quietly.
  EXPECT_THROW(manager->ResumeJob(99, true), Exceptions::CoreException);
  manager->ResumeJob(99, false);
}

// A start-suspended job that StartJob ran, and whose run followed a redirect, starts when resumed.
TEST_F(ThreadManagerApiTest, ResumeStartsAJobWhoseLastRunWasRedirected) {
  // The flag lives inside the lambda, hence mutable: exchange returns true for the first worker
  // and false for the later ones.
  factory->SetScripter([first = true](WorkerRole, Manager::JobContext& job) mutable {
    FakeWorker::Script script;
    if (!std::exchange(first, false)) return script;  // the second run holds
    // Acts out a redirect from inside the worker: the job's current parameters are copied, given
    // the new address, and made pending and active before the run ends as stopped.
    script.setup = [&job](FakeWorker&) {
      DownloadEntity moved = job.Current();
      moved.url = "http://127.0.0.1/moved.bin";
      job.SetPending(moved);
      job.SetPendingActive(true);
    };
    script.result = Exceptions::STATUS_STOPPED;
    return script;
  });
  manager->AddJob(1, Job(0, true));
  manager->StartJob(1);
  ASSERT_TRUE(handler->WaitFor("Stopped 1"));
  manager->ResumeJob(1, true);
  ASSERT_TRUE(handler->WaitForCount("StartParent 1", 2));
  EXPECT_EQ(handler->EventsOf(1),
            (Strings{"Added 6", "StartParent", "ThreadSuccess 0 1", "Stopped", "Resumed", "StartParent"}));
}

TEST_F(ThreadManagerApiTest, StartJobLeavesQueuedRunningAndRetryWaitingJobsAlone) {
  WaitingForRetry();
  RunningAndQueued();
  manager->StartJob(1);
  manager->StartJob(2);
  manager->StartJob(3);
  manager->StartJob(99);
  SomeTurns();
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent"}));
  EXPECT_EQ(handler->EventsOf(2), (Strings{"Added 5"}));
  EXPECT_EQ(State(3), Manager::JOB_RETRY_WAIT);

  // A stopped job continues: it waits while another runs.
  manager->StopJob(2);
  // Job 1 still holds the only slot, so job 2 reports Resumed but gets no StartParent.
  manager->StartJob(2);
  EXPECT_EQ(handler->EventsOf(2), (Strings{"Added 5", "Stopped", "Resumed"}));
  EXPECT_TRUE(manager->IsJobWaiting(2));
  // This worker ignores stop requests, so the test has to end it by hand.
  factory->WorkersOf(1).at(0)->Finish(Exceptions::STATUS_DONE);
}

// A restart keeps the job's id and gives it the new parameters; a running job takes them once its
// workers have stopped.
TEST_F(ThreadManagerApiTest, RestartReplacesParametersUnderTheSameId) {
  // Job 2 is added suspended, so the first worker made is job 1's, and it alone ignores the stop.
  // That keeps job 1 in JOB_RESTART_DUE long enough to be looked at.
  factory->SetScripter([first = true](WorkerRole, Manager::JobContext&) mutable {
    FakeWorker::Script script;
    script.ignoreStop = std::exchange(first, false);  // job 1's worker ends when the test says
    return script;
  });
  manager->AddJob(1, Job());
  manager->AddJob(2, Job(0, true));
  ASSERT_TRUE(handler->WaitFor("StartParent 1"));
  DownloadEntity next = Job();
  next.url = "http://127.0.0.1/other.bin";

  manager->RestartJob(2, next);
  // Resumed at once under its id; the loop may start it before we look.
  const Strings second = handler->EventsOf(2);
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(Strings(second.begin(), second.begin() + 2), (Strings{"Added 6", "Resumed"}));
  manager->RestartJob(1, next);
  EXPECT_EQ(State(1), Manager::JOB_RESTART_DUE);
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent"}));
  factory->WorkersOf(1).at(0)->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(handler->WaitForCount("StartParent 1", 2));
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  // The old run ends in NoChange, not Stopped, and the next start follows without a Resumed.
  EXPECT_EQ(handler->EventsOf(1),
            (Strings{"Added 1", "StartParent", "ThreadSuccess 0 1", "NoChange", "StartParent"}));
  for (const int32_t job : {1, 2}) {
    const auto workers = factory->WorkersOf(job);
    ASSERT_FALSE(workers.empty());
    // The last worker is the one from the restart; job 1 also has its first worker in the list,
    // which began with the old address.
    EXPECT_EQ(workers.back()->job.Current().url, "http://127.0.0.1/other.bin") << job;
  }
}

// Unknown ids fall into two groups: the thread limit and the priority and map queries throw, while
// the remaining setters do nothing and the state queries answer with a value.
TEST_F(ThreadManagerApiTest, UnknownJobsAndFurtherOperations) {
  std::vector<DownloadNode> map;
  EXPECT_THROW(manager->SetJobThreadLimit(9, 2), Exceptions::CoreException);
  EXPECT_THROW(manager->GetJobPriority(9), Exceptions::CoreException);
  EXPECT_THROW(manager->GetJobDownloadMap(9, map), Exceptions::CoreException);
  EXPECT_EQ(manager->GetJobState(9), UINT32_MAX);
  EXPECT_TRUE(manager->IsUnknownJob(9));
  EXPECT_FALSE(manager->IsJobWaiting(9));
  manager->SetJobPriority(9, 1);
  manager->SetJobDownloadLimit(9, 1);
  manager->SetJobScheduleMode(9, 1);
  manager->SetRedirectCookies(9, {"a=b"});
  EXPECT_TRUE(manager->Ping());
  EXPECT_TRUE(manager->SetGlobalSpeedLimits(0, 0));

  DownloadEntity stored = Job(4);
  stored.fileSize = 300;
  // Bytes 100 to 299 are missing, and 100 + 200 just reaches the file size of 300.
  stored.downloadMap = {{100, 200}};
  manager->AddJob(5, stored);
  ASSERT_TRUE(handler->WaitFor("StartParent 5"));
  manager->UpdateJobPriority(5, 7);
  EXPECT_EQ(manager->GetJobPriority(5), 7);
  manager->GetJobDownloadMap(5, map);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0].start, 100);
  EXPECT_EQ(map[0].length, 200);

  // Completed while its worker is still held: the state changes at once and the map can no longer
  // be asked for, although the worker ends only below.
  manager->MarkJobCompleted(5);
  EXPECT_EQ(State(5), Manager::JOB_COMPLETED);
  EXPECT_THROW(manager->GetJobDownloadMap(5, map), Exceptions::CoreException);
  factory->Worker(0)->Finish(Exceptions::STATUS_DONE);

  // Checks only the range of the ids, 1 to 100000000; repeats among the draws would not fail it.
  for (int i = 0; i < 1000; ++i) {
    const uint32_t id = manager->NewJobId();
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 100000000u);
  }
}

// The redirect answer reaches the job's worker that waits for it.
TEST_F(ThreadManagerApiTest, RedirectCookiesWakeTheWaitingWorker) {
  // Atomic because the worker's setup writes it while the test thread reads it.
  std::atomic<bool> answered{false};
  factory->SetScripter([&answered](WorkerRole, Manager::JobContext& job) {
    FakeWorker::Script script;
    script.setup = [&job, &answered](FakeWorker&) {
      // The wait takes an absolute time on the monotonic clock, so the five seconds are added to
      // the present. A missing answer then fails the test instead of hanging it.
      ACE_Time_Value_T<ACE_Monotonic_Time_Policy> deadline = ACE_Monotonic_Time_Policy()();
      deadline += ACE_Time_Value(5);
      // The cookies are compared only if the wait returned 0, that is, was signalled before the
      // deadline.
      answered = job.RedirectAnswered().wait(&deadline) == 0 &&
                 job.Pending().cookies == std::vector<std::string>{"k=v"};
    };
    script.result = Exceptions::STATUS_DONE;
    return script;
  });
  manager->AddJob(1, Job());
  ASSERT_TRUE(factory->Worker(0));
  manager->SetRedirectCookies(1, {"k=v"});
  ASSERT_TRUE(handler->WaitFor("Completed 1 0 0"));
  EXPECT_TRUE(answered);
}

// Job 1 is suspended, so no worker has to stop before termination. The full event list and the
// worker count of zero together show that none of the later calls left a trace.
TEST_F(ThreadManagerApiTest, OperationsAfterShutdownAreIgnored) {
  manager->AddJob(1, Job(0, true));
  manager->Shutdown();
  manager->AddJob(2, Job());
  manager->ResumeJob(1, true);
  manager->StartJob(1);
  manager->RestartJob(1, Job());
  manager->DeleteJob(1, true);
  manager->StopJob(1);
  ASSERT_TRUE(handler->WaitFor("Terminated"));
  EXPECT_EQ(handler->Events(), (Strings{"Added 1 6", "Terminated"}));
  EXPECT_EQ(factory->Count(), 0u);
}

}  // namespace
