// Every change the thread manager makes to a job's state and queues, among the events it reports.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/Exceptions.h"

namespace {

using namespace std::chrono_literals;
using Manager::JobChange;
using Strings = std::vector<std::string>;
using TestSupport::Eventually;
using TestSupport::FakeWorker;
using Threads::WorkerRole;

// "State <job> <from>><to> <queues>": R the running queue, W the waiting queue, - neither.
std::string Describe(const JobChange& change) {
  // A state's value is its index here, so the names must stand in the order of the state
  // constants, and a new state needs its name at the matching place. The number after "Added" in
  // the records uses the same values: 1 is starting, 5 queued, 6 stopped.
  static const char* const kNames[] = {"created",     "starting",        "running",        "stopping", "deleting",
                                       "queued",      "stopped",         "retry-wait",     "failed",   "completed",
                                       "restart-due", "resumable-error", "too-many-errors"};
  // Both flags can be set at once: a running job that is pushed back joins the waiting queue while
  // its worker is still ending, which gives "RW".
  const char* queues = change.running ? (change.waiting ? "RW" : "R") : (change.waiting ? "W" : "-");
  // For job 2 going from created to queued this gives "State 2 created>queued W". EventsOf(2)
  // returns it without the job number, which is how the expected records below spell it.
  return "State " + std::to_string(change.job) + " " + kNames[change.from] + ">" + kNames[change.to] + " " + queues;
}

// The worker ends by itself with this status, so a test using it calls no Finish.
FakeWorker::Script EndsWith(int32_t status) {
  FakeWorker::Script script;
  script.result = status;
  return script;
}

// Holds until the test finishes it, stopped or not.
FakeWorker::Script Deaf() {
  FakeWorker::Script script;
  // The request is still noted: StopRequested turns true, which the push-back cases wait for
  // before they act.
  script.ignoreStop = true;
  return script;
}

// Puts state changes and handler events into one record, so that comparing it also checks the
// order between the two kinds.
class ThreadManagerStatesTest : public TestSupport::ManagerFixture {
 protected:
  // A new manager, factory and record; every state change is recorded among the events.
  void Fresh(bool refuseThreads) {
    // The previous manager goes first, before the settings it reads and the factory and handler it
    // was started with are replaced.
    manager.reset();
    // The settings are shared by all managers and outlast a case, so what an earlier case set
    // through Retries is put back here.
    EngineSettings::Instance()->Update([](EngineSettingsValues& values) {
      values.retryDelaySeconds = 0;
      values.errorRetryCount = 5;
    });
    factory = std::make_shared<TestSupport::FakeWorkerFactory>();
    handler = std::make_shared<TestSupport::RecordingHandler>();
    Manager::ThreadManagerOptions options;
    // The copy of the shared pointer keeps this record alive for as long as the callback exists,
    // and ties the callback to it even after the member points to a newer one.
    options.jobChanged = [record = handler](const JobChange& change) { record->Note(Describe(change)); };
    if (refuseThreads) {
      // Fails the way a refused thread creation does, with errno set and -1 returned. The worker's
      // function is never called, so no worker event can appear in the record.
      options.startWorkerThread = [](WorkerRole, const std::function<int()>&) {
        errno = EAGAIN;
        return -1;
      };
    }
    Start(options);
  }

  // The n-th worker of a job follows the n-th script given for it; further workers hold.
  void Scripts(std::map<int32_t, std::vector<FakeWorker::Script>> scripts) {
    // The counts live inside the callback, one for each job, so a new call of Scripts starts again
    // from zero. With two scripts for job 12, its first and second workers fail and a third would
    // hold.
    factory->SetScripter([scripts = std::move(scripts), made = std::map<int32_t, size_t>()](
                             WorkerRole, Manager::JobContext& job) mutable {
      // A job without scripts, such as 91, gets an empty list here, so its workers take the
      // default script.
      const std::vector<FakeWorker::Script>& own = scripts[job.jobId];
      const size_t n = made[job.jobId]++;
      return n < own.size() ? own[n] : FakeWorker::Script{};
    });
  }

  // Overrides the values set by Fresh, so it has to be called after it and before the job can
  // fail.
  void Retries(int32_t count, int32_t delaySeconds) {
    EngineSettings::Instance()->Update([&](EngineSettingsValues& values) {
      values.errorRetryCount = count;
      values.retryDelaySeconds = delaySeconds;
    });
  }

  // Adds a job and waits until its first worker runs.
  void Run(uint32_t job, const DownloadEntity& parameters = Job()) {
    manager->AddJob(static_cast<int32_t>(job), parameters);
    // A failed ASSERT leaves this helper but not its caller, so the case still goes on to its
    // comparison.
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(job)));
  }

  // Workers are made on the manager's side some time after the call that asks for them, hence the
  // wait. The index counts a job's workers from 0 in the order they were made; if the worker does
  // not come, the failure is recorded and the result is null.
  std::shared_ptr<FakeWorker> WorkerOf(uint32_t job, size_t n = 0) {
    EXPECT_TRUE(Eventually([&] { return factory->WorkersOf(static_cast<int32_t>(job)).size() > n; }));
    const auto workers = factory->WorkersOf(static_cast<int32_t>(job));
    return workers.size() > n ? workers[n] : nullptr;
  }
};

// Each case drives a new manager and compares one job's whole record, so a surplus, missing or
// misplaced entry fails it. Jobs 90 and 91 just occupy or take places; their records are not
// compared.
TEST_F(ThreadManagerStatesTest, EveryChangeWithItsQueuesAndEventsInOrder) {
  const Strings started = {"State created>starting R", "Added 1", "State starting>running R", "StartParent"};
  // Takes a copy of the common beginning, so the cases can each add their own ending to it.
  const auto after = [&started](Strings rest) {
    Strings all = started;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const struct Case {
    const char* name;
    uint32_t job;  // whose record is checked
    std::function<void()> drive;
    Strings record;
    bool refuseThreads = false;
  } cases[] = {
      {"runs and completes", 1,
       [&] {
         Run(1);
         WorkerOf(1)->Finish(Exceptions::STATUS_DONE);
       },
       after({"ThreadSuccess 0 1", "State running>completed -", "Completed 0 0"})},
      {"waits for the next pass while another job runs",
       2,
       [&] {
         // With job 90 already running, the new job is queued first and starts from the queue,
         // although a place is free.
         Run(90);
         manager->AddJob(2, Job());
       },
       {"State created>queued W", "Added 5", "State queued>starting R", "State starting>running R", "StartParent"}},
      {"added suspended, then resumed",
       3,
       [&] {
         manager->AddJob(3, Job(0, true));
         manager->ResumeJob(3, true);
       },
       {"State created>stopped -", "Added 6", "State stopped>starting R", "Resumed", "State starting>running R",
        "StartParent"}},
      {"added suspended, then started",
       4,
       [&] {
         // A stopped job that starts at once this way reports no "Resumed", unlike ResumeJob
         // above; the same call does report it when the job has to join the queue, as for job 7.
         manager->AddJob(4, Job(0, true));
         manager->StartJob(4);
       },
       {"State created>stopped -", "Added 6", "State stopped>starting R", "State starting>running R", "StartParent"}},
      {"stopped while running", 5,
       [&] {
         // The job keeps its place in the running queue until its worker has ended, and "Stopped"
         // follows only then.
         Run(5);
         manager->StopJob(5);
       },
       after({"State running>stopping R", "ThreadSuccess 0 1", "State stopping>stopped -", "Stopped"})},
      {"its last worker stops by itself", 6,
       [&] {
         Scripts({{6, {EndsWith(Exceptions::STATUS_STOPPED)}}});
         Run(6);
       },
       after({"ThreadSuccess 0 1", "State running>stopped -", "Stopped"})},
      {"stopped while queued, then started again behind the running job",
       7,
       [&] {
         // The limit of 1 keeps job 7 waiting for the whole case. Having no worker to wait for, it
         // goes from queued to stopped without passing through stopping.
         manager->SetMaxActiveJobs(1, 0);
         Run(90);
         manager->AddJob(7, Job());
         manager->StopJob(7);
         manager->StartJob(7);
       },
       {"State created>queued W", "Added 5", "State queued>stopped -", "Stopped", "State stopped>queued W", "Resumed"}},
      {"deleted while running", 8,
       [&] {
         // A change of queues alone is reported too: deleting>deleting marks the job leaving the
         // running queue once its worker has ended.
         Run(8);
         manager->DeleteJob(8, true);
       },
       after({"State running>deleting R", "ThreadSuccess 0 1", "State deleting>deleting -", "Deleted"})},
      {"deleted while stopped",
       9,
       [&] {
         manager->AddJob(9, Job(0, true));
         manager->DeleteJob(9, false);
       },
       {"State created>stopped -", "Added 6", "State stopped>deleting -", "Deleted"}},
      {"restarted while running", 10,
       [&] {
         // The old run has to end before the new one starts, and its end is reported as "NoChange"
         // rather than "Stopped".
         Run(10);
         manager->RestartJob(10, Job());
       },
       after({"State running>restart-due R", "ThreadSuccess 0 1", "State restart-due>restart-due -",
              "State restart-due>starting R", "NoChange", "State starting>running R", "StartParent"})},
      {"restarted while queued",
       11,
       [&] {
         manager->SetMaxActiveJobs(1, 0);
         Run(90);
         manager->AddJob(11, Job());
         manager->RestartJob(11, Job());
       },
       {"State created>queued W", "Added 5", "State queued>restart-due -", "State restart-due>queued W", "Resumed"}},
      {"fails resumably, is retried, then has failed too often", 12,
       [&] {
         // With a count of 2 and no delay, the first failure leads straight to a retry and the
         // second ends in too-many-errors.
         Retries(2, 0);
         const FakeWorker::Script fails = EndsWith(Exceptions::STATUS_CONNECT_ERROR);
         Scripts({{12, {fails, fails}}});
         manager->AddJob(12, Job());
       },
       after({"ThreadSuccess 0 0", "State running>resumable-error -", "Resumable 0 3",
              "State resumable-error>retry-wait -", "State retry-wait>restart-due -", "State restart-due>starting R",
              "State starting>running R", "StartParent", "ThreadSuccess 0 0", "State running>too-many-errors -",
              "Critical 0 3 0"})},
      {"stopped while waiting for its retry", 13,
       [&] {
         // The delay of 30 seconds holds the job in retry-wait so that the stop meets it there;
         // with the 0 from Fresh it would be restarted at once.
         Retries(5, 30);
         Scripts({{13, {EndsWith(Exceptions::STATUS_CONNECT_ERROR)}}});
         manager->AddJob(13, Job());
         ASSERT_TRUE(handler->WaitFor("Resumable 13 0 3"));
         manager->StopJob(13);
       },
       after({"ThreadSuccess 0 0", "State running>resumable-error -", "Resumable 0 3",
              "State resumable-error>retry-wait -", "State retry-wait>stopped -", "Stopped"})},
      {"fails critically", 14,
       [&] {
         // This status ends the job on its first failure, even though Fresh allows 5 retries.
         Scripts({{14, {EndsWith(Exceptions::STATUS_PROTOCOL_ERROR)}}});
         manager->AddJob(14, Job());
       },
       after({"ThreadSuccess 0 0", "State running>failed -", "Critical 0 65 0"})},
      {"its first worker's thread cannot start",
       15,
       [&] { manager->AddJob(15, Job()); },
       {"State created>starting R", "Added 1", "State starting>failed -", "SpawnFail 1"},
       true},
      {"follows a redirect to another protocol", 16,
       [&] {
         // The job stays in the running queue and gets a second worker without another
         // "StartParent". That worker has no script and holds, so the record ends at running.
         Scripts({{16, {EndsWith(Exceptions::STATUS_PROTOCOL_CHANGED)}}});
         manager->AddJob(16, Job());
       },
       after({"ThreadSuccess 0 1", "State running>starting R", "State starting>running R"})},
      {"pushed back by a job of higher priority, runs again once that one is done", 17,
       [&] {
         // The smaller value wins, so 1 pushes back 5. Job 91 can start only once job 17 has given
         // up the single place, and finishing 91 hands it back.
         manager->SetMaxActiveJobs(1, 0);
         Run(17, Job(5));
         Run(91, Job(1));
         WorkerOf(91)->Finish(Exceptions::STATUS_DONE);
       },
       after({"State running>stopping RW", "ThreadSuccess 0 1", "State stopping>stopped W", "Stopped",
              "State stopped>queued W", "State queued>starting R", "State starting>running R", "StartParent"})},
      {"pushed back by a lowered limit", 18,
       [&] {
         // A limit of 0 leaves no place to return to, so the record ends with the job queued.
         Run(18);
         manager->SetMaxActiveJobs(0, 0);
       },
       after({"State running>stopping RW", "ThreadSuccess 0 1", "State stopping>stopped W", "Stopped",
              "State stopped>queued W"})},
      {"stopped while being pushed back", 19,
       [&] {
         manager->SetMaxActiveJobs(1, 0);
         Scripts({{19, {Deaf()}}});
         Run(19, Job(5));
         manager->AddJob(91, Job(1));
         // Makes sure the push-back has begun; a stop before that would meet a plain running job.
         // The stop then takes the job out of the waiting queue, turning RW into R.
         ASSERT_TRUE(Eventually([&] { return WorkerOf(19)->StopRequested(); }));
         manager->StopJob(19);
         WorkerOf(19)->Finish(Exceptions::STATUS_STOPPED);
       },
       after({"State running>stopping RW", "State stopping>stopping R", "ThreadSuccess 0 1", "State stopping>stopped -",
              "Stopped"})},
      // Its slot in the waiting queue goes with the run: it is not downloaded again.
      {"completes while being pushed back", 20,
       [&] {
         manager->SetMaxActiveJobs(1, 0);
         Scripts({{20, {Deaf()}}});
         Run(20, Job(5));
         manager->AddJob(91, Job(1));
         ASSERT_TRUE(Eventually([&] { return WorkerOf(20)->StopRequested(); }));
         WorkerOf(20)->Finish(Exceptions::STATUS_DONE);
         // Frees the place that job 20 would take if it were still waiting; a second run would
         // then show up as extra entries in its record.
         WorkerOf(91)->Finish(Exceptions::STATUS_DONE);
         ASSERT_TRUE(handler->WaitFor("Completed 91 0 0"));
       },
       after({"State running>stopping RW", "ThreadSuccess 0 1", "State stopping>completed -", "Completed 0 0"})},
      {"shut down while running", 21,
       [&] {
         // A worker that ignores the stop keeps the job in the running queue after Shutdown, so
         // stopped R is seen before the worker's end brings stopped -.
         Scripts({{21, {Deaf()}}});
         Run(21);
         manager->Shutdown();
         ASSERT_TRUE(StateBecomes(21, Manager::JOB_STOPPED));
         WorkerOf(21)->Finish(Exceptions::STATUS_STOPPED);
         ASSERT_TRUE(handler->WaitFor("Terminated"));
       },
       after({"State running>stopping R", "State stopping>stopped R", "ThreadSuccess 0 1", "State stopped>stopped -",
              "NoChange"})},
      {"marked completed while running", 22,
       [&] {
         // State and queue change at once, but the "Completed" event waits until the worker has
         // ended.
         Run(22);
         manager->MarkJobCompleted(22);
         WorkerOf(22)->Finish(Exceptions::STATUS_DONE);
       },
       after({"State running>completed -", "ThreadSuccess 0 1", "Completed 0 0"})},
      // A running job has its run ahead of it: a retry would take it out of the queues with its worker.
      {"a retry asked for while running changes nothing", 23,
       [&] {
         Run(23);
         manager->ScheduleRetryById(23, 0);
         // Gives the manager's loop time to act on the retry, if it were going to, before the run
         // ends.
         SomeTurns();
         WorkerOf(23)->Finish(Exceptions::STATUS_DONE);
       },
       after({"ThreadSuccess 0 1", "State running>completed -", "Completed 0 0"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.refuseThreads);
    c.drive();
    EXPECT_TRUE(Eventually([&] { return handler->EventsOf(c.job).size() >= c.record.size(); }));
    // The wait above ends as soon as enough entries are there; these turns let surplus ones arrive
    // before the exact comparison.
    SomeTurns();
    EXPECT_EQ(handler->EventsOf(c.job), c.record);
  }
}

// Holds the command thread in its report of the end of job 2's first worker until the test has started
// the job again (a bounded wait: that start may itself wait for the report).
class PausingHandler : public TestSupport::RecordingHandler {
 public:
  void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) override {
    // Recorded before the pause, so "ThreadSuccess" is in the record by the time the test starts
    // the job again.
    RecordingHandler::OnThreadSuccess(job, worker, succeeded);
    if (job != 2) return;
    std::unique_lock lock(pauseLock);
    // Pauses once: the flag stays set, so the end of a later worker of job 2 passes straight
    // through.
    if (paused) return;
    paused = true;
    pauseChanged.notify_all();
    // Waiting releases the lock, which lets WaitPaused see the flag and Resume set its own. One
    // condition variable serves both directions, so each side checks its own flag.
    pauseChanged.wait_for(lock, 500ms, [this] { return resumed; });
  }
  bool WaitPaused() {
    std::unique_lock lock(pauseLock);
    return pauseChanged.wait_for(lock, 5s, [this] { return paused; });
  }
  void Resume() {
    std::lock_guard lock(pauseLock);
    resumed = true;
    pauseChanged.notify_all();
  }

 private:
  std::mutex pauseLock;
  std::condition_variable pauseChanged;
  bool paused = false;
  bool resumed = false;
};

// The command thread ends job 2's run; while it reports that, the application starts the job again. The
// stop comes before the start however the two threads meet.
TEST_F(ThreadManagerStatesTest, AnEngineThreadsEventNeverComesAfterTheNextChangesEvent) {
  const auto pausing = std::make_shared<PausingHandler>();
  manager->SetEventHandler(pausing);
  // The job is tested first, so job 1's worker does not use up the flag: job 2's first worker
  // stops by itself, its second holds.
  factory->SetScripter([first = true](WorkerRole, Manager::JobContext& job) mutable {
    if (job.jobId != 2 || !std::exchange(first, false)) return FakeWorker::Script{};
    return EndsWith(Exceptions::STATUS_STOPPED);
  });
  // Job 1 runs throughout, so job 2 is queued both times, which accounts for "Added 5" and
  // "Resumed".
  manager->AddJob(1, Job());
  ASSERT_TRUE(pausing->WaitFor("StartParent 1"));
  manager->AddJob(2, Job());
  ASSERT_TRUE(pausing->WaitPaused());
  // Called while the other thread is still inside its report, after "ThreadSuccess" and before
  // "Stopped".
  manager->StartJob(2);
  pausing->Resume();
  ASSERT_TRUE(pausing->WaitForCount("StartParent 2", 2));
  EXPECT_EQ(pausing->EventsOf(2),
            (Strings{"Added 5", "StartParent", "ThreadSuccess 0 1", "Stopped", "Resumed", "StartParent"}));
}

}  // namespace
