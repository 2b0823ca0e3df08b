#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/DefaultWorkerFactory.h"
#include "RavlinCore/EngineFacade.h"
#include "RavlinCore/Exceptions.h"

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using TestSupport::Eventually;
using TestSupport::FakeWorker;
using Threads::WorkerRole;

class ThreadManagerCoreTest : public TestSupport::ManagerFixture {};

// Global and own limits as the balancing pass shares them; job 1 has the own limit, jobs 2 and 3 none.
TEST_F(ThreadManagerCoreTest, BalancingSharesTheGlobalLimit) {
  const struct {
    int32_t global;
    int32_t own;
    int32_t expected[3];  // each job's one worker's budget; 0 = unlimited
  } cases[] = {
      {100000, 30000, {30000, 35000, 35000}},
      // The own limits take it all: the others get a trickle, the own limit is capped by the global one.
      {20000, 30000, {20000, 100, 100}},
      // An own limit of 1024 or less reserves nothing but still holds.
      {100000, 1000, {1000, 33333, 33333}},
      // Less left than one byte per second each: a byte each, not unlimited.
      {30001, 30000, {30000, 1, 1}},
      {0, 30000, {30000, 0, 0}},
      {0, 0, {0, 0, 0}},
  };
  for (const int32_t job : {1, 2, 3}) manager->AddJob(job, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 3"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.global) + " " + std::to_string(c.own));
    manager->SetJobDownloadLimit(1, c.own);
    manager->SetGlobalSpeedLimits(c.global, 0);
    EXPECT_TRUE(Eventually([&] {
      for (const int32_t job : {1, 2, 3}) {
        const auto worker = factory->WorkersOf(job).at(0);
        const int32_t expected = c.expected[job - 1];
        const bool matches =
            expected == 0 ? !worker->SpeedLimited() : worker->SpeedLimited() && worker->Budget() == expected;
        if (!matches) return false;
      }
      return true;
    }));
  }
}

// A job under a limit has handed out this period's budget already: its new connection gets nothing
// until the next balancing pass, so the limit holds from the first byte.
TEST_F(ThreadManagerCoreTest, NewConnectionOfALimitedJobWaitsForTheNextPass) {
  manager.reset();
  Start({}, 10s);  // no balancing pass during the test
  const struct {
    int32_t global;
    int32_t own;
    bool limited;
  } cases[] = {{50000, 0, true}, {0, 20000, true}, {0, 0, false}};
  struct Seen {
    bool limited;
    int32_t budget;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  factory->SetScripter([&](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.setup = [&](FakeWorker& worker) {
      std::lock_guard lock(mutex);
      seen.push_back({worker.SpeedLimited(), worker.Budget()});
    };
    script.result = Exceptions::STATUS_DONE;
    return script;
  });
  int32_t job = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(job);
    manager->SetGlobalSpeedLimits(c.global, 0);
    DownloadEntity parameters = Job();
    parameters.downloadLimit = c.own;
    manager->AddJob(job, parameters);
    ASSERT_TRUE(handler->WaitFor("Completed " + std::to_string(job) + " 0 0"));
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), static_cast<size_t>(job));
    EXPECT_EQ(seen.back().limited, c.limited);
    EXPECT_EQ(seen.back().budget, 0);
    ++job;
  }
}

// One report per running job per tick: the remaining ranges (or -1 while the size is not known), the
// bytes so far and each worker's bytes of the last period.
TEST_F(ThreadManagerCoreTest, ProgressReportsKeepComingWithEachJobsMapAndBytes) {
  std::atomic<bool> received{false};
  factory->SetScripter([&received](WorkerRole role, Manager::JobContext& job) {
    FakeWorker::Script script;
    if (role == WorkerRole::Resumed) {
      script.setup = [&job, &received](FakeWorker& worker) {
        int64_t position = 0;
        int64_t remaining = 0;
        job.AcquireSegment(worker.ThreadNumber(), position, remaining);
        job.AdvanceSegment(worker.ThreadNumber(), 400);
        worker.NoteReceived(400);
        received = true;
      };
    }
    return script;
  });
  DownloadEntity stored = Job();
  stored.fileSize = 1000;
  stored.downloadMap = {{0, 1000}};
  manager->AddJob(1, stored);
  manager->AddJob(2, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  const size_t before = handler->ProgressOf(1).size();
  // Reports keep coming while the jobs run. How many fall within a stretch of wall-clock time a busy machine
  // decides (they are delivered in batches when the sender is starved), so the cadence is not measured here.
  ASSERT_TRUE(handler->WaitForProgress(1, before + 10, 30s));
  // However late a busy machine runs the worker, the last report comes after the one that took its bytes: a
  // report may be on its way while the worker is seen done, the one after it takes the bytes.
  ASSERT_TRUE(Eventually([&] { return received.load(); }));
  ASSERT_TRUE(handler->WaitForProgress(1, handler->ProgressOf(1).size() + 3, 30s));

  const auto reports = handler->ProgressOf(1);
  const auto moved =
      std::find_if(reports.begin(), reports.end(), [](const auto& r) { return r.loaded == 400; });
  ASSERT_NE(moved, reports.end());
  EXPECT_EQ(moved->rest, 600);
  ASSERT_EQ(moved->map.size(), 1u);
  EXPECT_EQ(moved->map[0].start, 400);
  EXPECT_EQ(moved->map[0].length, 600);
  ASSERT_EQ(moved->entries.size(), 1u);
  EXPECT_EQ(moved->entries[0].order, 0);
  // The worker's bytes may fall in the report of the map's move or in the next one (a tick can come
  // between the two), but they are counted once, in one period.
  int64_t counted = 0;
  for (const auto& report : reports) {
    for (const auto& entry : report.entries) counted += entry.size_per_loop;
  }
  EXPECT_EQ(counted, 400);
  EXPECT_EQ(reports.back().entries.at(0).size_per_loop, 0);

  const auto unknownSize = handler->ProgressOf(2);
  ASSERT_FALSE(unknownSize.empty());
  EXPECT_EQ(unknownSize.back().rest, -1);
}

// The progress and balancing passes run only while a job runs: they stop with the last running job and come
// back with the next one, which gets its reports and its share of the limit like the first.
TEST_F(ThreadManagerCoreTest, PassesStopWithTheLastRunningJobAndComeBackWithTheNext) {
  manager->SetGlobalSpeedLimits(50000, 0);
  for (const uint32_t job : {1u, 2u}) {
    SCOPED_TRACE(job);
    manager->AddJob(static_cast<int32_t>(job), Job());
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(job)));
    EXPECT_TRUE(handler->WaitForProgress(job, 3));
    EXPECT_TRUE(Eventually([&] {
      const auto worker = factory->WorkersOf(static_cast<int32_t>(job)).at(0);
      return worker->SpeedLimited() && worker->Budget() == 50000;
    }));
    manager->StopJob(job);
    ASSERT_TRUE(handler->WaitFor("Stopped " + std::to_string(job)));
  }
}

// Jobs that end and start again well within a tick (links that fail at once, small files) keep the passes: the
// next pass comes a tick after they began, not a tick after the latest start, which never comes while they cycle.
TEST_F(ThreadManagerCoreTest, PassesGoOnWhileJobsEndAndStartWithinATick) {
  manager.reset();
  Start({}, 300ms);
  uint32_t job = 1;
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 1"));
  // Each turn lasts until its job has ended and the next has started. A job's last report comes with its end, so
  // only those seen while it runs are the passes'. A pass that finds no job running reports nothing; a later one
  // finds one.
  size_t passReports = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (passReports == 0 && std::chrono::steady_clock::now() < deadline) {
    passReports = handler->ProgressOf(job).size();
    factory->WorkersOf(static_cast<int32_t>(job)).at(0)->Finish(Exceptions::STATUS_DONE);
    ASSERT_TRUE(handler->WaitFor("Completed " + std::to_string(job) + " 0 0"));
    ++job;
    manager->AddJob(static_cast<int32_t>(job), Job());
    ASSERT_TRUE(handler->WaitFor("StartParent " + std::to_string(job)));
  }
  EXPECT_GT(passReports, 0u) << job << " jobs";
}

// Shutdown returns at once; the loop still handles the workers' results and ends once every running
// job has stopped.
TEST_F(ThreadManagerCoreTest, ShutdownStopsRunningJobsThenTerminates) {
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.ignoreStop = true;
    return script;
  });
  manager->SetMaxActiveJobs(2, 0);
  manager->AddJob(1, Job());
  manager->AddJob(2, Job());
  manager->AddJob(3, Job());
  manager->AddJob(4, Job(0, true));
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));

  manager->Shutdown();
  EXPECT_FALSE(manager->IsTerminated());
  const auto first = factory->WorkersOf(1).at(0);
  const auto second = factory->WorkersOf(2).at(0);
  ASSERT_TRUE(Eventually([&] { return first->StopRequested() && second->StopRequested(); }));
  first->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(handler->WaitFor("NoChange 1"));
  SomeTurns();
  EXPECT_FALSE(manager->IsTerminated());
  const size_t reports = handler->ProgressOf(2).size();

  second->Finish(Exceptions::STATUS_STOPPED);
  ASSERT_TRUE(manager->WaitTerminated(2s));
  ASSERT_TRUE(handler->WaitFor("Terminated"));
  SomeTurns();
  EXPECT_EQ(handler->Events().back(), "Terminated");
  // No periodic report once shutting down: only the one that ends the job's run.
  EXPECT_EQ(handler->ProgressOf(2).size(), reports + 1);
  EXPECT_EQ(factory->Count(), 2u);
  EXPECT_EQ(handler->EventsOf(2), (Strings{"Added 5", "StartParent", "ThreadSuccess 0 1", "NoChange"}));
}

// A worker's result may be handled in the turn of the shutdown step, before the wind-down turn: its job
// still ends in NoChange, as one whose result comes later does, never in a stop of the user's.
TEST_F(ThreadManagerCoreTest, ShutdownEndsEachJobAlikeWhicheverTurnItsResultComes) {
  manager.reset();
  Manager::ThreadManagerOptions options;
  // Runs on the command thread before it reads the next command: the result is queued by then.
  options.jobChanged = [this](const Manager::JobChange& change) {
    if (change.job == 1 && change.to == Manager::JOB_STOPPING) {
      EXPECT_TRUE(factory->WaitResultQueued(1));
    }
  };
  Start(options);
  manager->AddJob(1, Job());
  ASSERT_TRUE(handler->WaitFor("StartParent 1"));

  manager->Shutdown();
  ASSERT_TRUE(manager->WaitTerminated(5s));
  EXPECT_EQ(handler->EventsOf(1), (Strings{"Added 1", "StartParent", "ThreadSuccess 0 1", "NoChange"}));
}

// Many timers fire and are cancelled while the public operations hold the manager lock.
TEST_F(ThreadManagerCoreTest, RetryTimersRaceWithStopsAndStarts) {
  EngineSettings::Instance()->Update([](EngineSettingsValues& values) { values.errorRetryCount = 1000; });
  factory->SetScripter([](WorkerRole, Manager::JobContext&) {
    FakeWorker::Script script;
    script.result = Exceptions::STATUS_CONNECT_ERROR;
    return script;
  });
  manager->SetMaxActiveJobs(20, 0);
  for (int32_t job = 1; job <= 8; ++job) manager->AddJob(job, Job());
  const auto until = std::chrono::steady_clock::now() + 500ms;
  for (uint32_t round = 0; std::chrono::steady_clock::now() < until; ++round) {
    const uint32_t job = round % 8 + 1;
    manager->StopJob(job);
    manager->StartJob(job);
    if (round % 5 == 0) manager->ResumeJob(job, true);
  }
  for (uint32_t job = 1; job <= 8; ++job) manager->StopJob(job);
  for (uint32_t job = 1; job <= 8; ++job) {
    EXPECT_TRUE(Eventually([&] {
      const uint32_t state = manager->GetJobState(job);
      return state == Manager::JOB_STOPPED || state == Manager::JOB_RETRY_WAIT;
    })) << job;
  }
}

// Counts the stop reports that an engine thread sent while holding the manager lock, which an
// application thread then waits for.
class LockProbingHandler : public TestSupport::RecordingHandler {
 public:
  explicit LockProbingHandler(Manager::ThreadManager& manager) : manager(manager) {}

  void OnJobStopped(uint32_t job, bool stopped) override {
    if (std::this_thread::get_id() != testThread) {
      // Kept, not waited for to the end: under the lock the probe can only finish after this returns.
      probes.push_back(std::async(std::launch::async, [this] { manager.IsJobWaiting(0); }));
      if (probes.back().wait_for(1s) == std::future_status::timeout) ++blocked;
    }
    RecordingHandler::OnJobStopped(job, stopped);
  }

  std::atomic<int> blocked{0};

 private:
  Manager::ThreadManager& manager;
  const std::thread::id testThread = std::this_thread::get_id();
  std::vector<std::future<void>> probes;  // only the command thread adds to it
};

// A job that holds its slot without a worker (its last one left a range to a connection the job may
// not open) is pushed back by the scheduling pass at once, and the pass reports it without the lock.
TEST_F(ThreadManagerCoreTest, SchedulingPassReportsOutsideTheManagerLock) {
  EngineSettings::Instance()->Update([](EngineSettingsValues& values) { values.maxThreadErrors = 0; });
  const auto probing = std::make_shared<LockProbingHandler>(*manager);
  manager->SetEventHandler(probing);
  factory->SetScripter([](WorkerRole, Manager::JobContext& job) {
    FakeWorker::Script script;
    script.setup = [&job](FakeWorker& worker) {
      job.SetResumable(true);
      job.AddSegment(worker.ThreadNumber(), 0, 100);
      job.ReleaseSegment(worker.ThreadNumber());
    };
    script.result = Exceptions::STATUS_DONE;
    return script;
  });
  manager->AddJob(1, Job());
  ASSERT_TRUE(probing->WaitFor("ThreadSuccess 1 0 1"));
  manager->SetMaxActiveJobs(0, 0);
  ASSERT_TRUE(probing->WaitFor("Stopped 1"));
  EXPECT_EQ(probing->blocked, 0);
  EXPECT_TRUE(manager->IsJobWaiting(1));
}

// Holds one event of a job back until that job's watched worker either waits to run or has reported a
// line: a worker free to run at once then reports before the event.
class HoldingHandler : public TestSupport::RecordingHandler {
 public:
  // `name` of `job` waits until `workers` of the job's workers have been held.
  void HoldAt(const std::string& name, uint32_t job, int workers) {
    std::lock_guard lock(holdLock);
    holds[{name, job}] = workers;
  }
  void WorkerHeld(uint32_t job) {
    std::lock_guard lock(holdLock);
    ++held[job];
    holdChanged.notify_all();
  }

  void OnStartParentThread(uint32_t job) override {
    Hold("StartParent", job);
    RecordingHandler::OnStartParentThread(job);
  }
  void OnStartChildThread(uint32_t job, int32_t worker) override {
    Hold("StartChild", job);
    RecordingHandler::OnStartChildThread(job, worker);
  }
  void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) override {
    Hold("ThreadSuccess", job);
    RecordingHandler::OnThreadSuccess(job, worker, succeeded);
  }
  void OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t, std::string_view, int32_t) override {
    Note("Log " + std::to_string(job) + " " + std::to_string(worker));
    std::lock_guard lock(holdLock);
    ++logged[job];
    holdChanged.notify_all();
  }

 private:
  void Hold(const std::string& name, uint32_t job) {
    std::unique_lock lock(holdLock);
    const auto found = holds.find({name, job});
    if (found == holds.end()) return;
    const int workers = found->second;
    holds.erase(found);
    // Bounded only so that a fault ends the test instead of hanging it.
    holdChanged.wait_for(lock, 30s, [&] { return held[job] >= workers || logged[job] > 0; });
  }

  std::mutex holdLock;
  std::condition_variable holdChanged;
  std::map<std::pair<std::string, uint32_t>, int> holds;
  std::map<uint32_t, int> held;
  std::map<uint32_t, int> logged;
};

// A worker reports its protocol's lines straight to the handler, so it must not run before the events
// queued with its start have gone out, however late they go: on every route a worker is started by.
TEST_F(ThreadManagerCoreTest, WorkersReportOnlyAfterTheirStart) {
  manager.reset();
  const auto holding = std::make_shared<HoldingHandler>();
  handler = holding;
  Manager::ThreadManagerOptions options;
  options.workerHeld = [holding](WorkerRole, uint32_t job) { holding->WorkerHeld(job); };
  Start(options);

  // Resumed below.
  DownloadEntity stored = Job(0, true, 1);
  stored.fileSize = 1000;
  stored.downloadMap = {{0, 1000}};
  const struct {
    uint32_t job;
    DownloadEntity parameters;
    const char* holdAt;  // the event held back ...
    int workers;         // ... until this many workers of the job were held
    int32_t worker;      // the number of the worker watched
    Strings before;      // what must come before its first line
  } cases[] = {
      {1, Job(), "StartParent", 1, 0, {"StartParent"}},
      {2, stored, "StartParent", 1, 0, {"Resumed", "StartParent"}},
      // A further connection of a running job.
      {3, Job(), "StartChild", 2, 1, {"StartChild 1"}},
      // The first run ends on a redirect and the job starts again.
      {4, Job(), "ThreadSuccess", 2, 0, {"ThreadSuccess 0 1"}},
  };
  factory->SetScripter([made = std::map<int32_t, int>()](WorkerRole role, Manager::JobContext& job) mutable {
    FakeWorker::Script script;
    const int index = made[job.jobId]++;
    const auto report = [&job](FakeWorker& worker) { job.PostLogMessage(worker.ThreadNumber(), 1, "line", 0); };
    if (job.jobId == 3 && role == WorkerRole::Parent) {
      script.setup = [&job](FakeWorker& worker) {
        job.SetResumable(true);
        job.AddSegment(worker.ThreadNumber(), 0, 1 << 30);
      };
    } else if (job.jobId == 4 && index == 0) {
      script.result = Exceptions::STATUS_PROTOCOL_CHANGED;
    } else {
      script.setup = report;
    }
    return script;
  });
  manager->SetMaxActiveJobs(10, 0);
  for (const auto& c : cases) {
    holding->HoldAt(c.holdAt, c.job, c.workers);
    manager->AddJob(static_cast<int32_t>(c.job), c.parameters);
  }
  manager->ResumeJob(2, true);
  ASSERT_TRUE(holding->WaitFor("StartParent 3"));
  factory->WorkersOf(3).at(0)->Answer();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_TRUE(holding->WaitFor("Log " + std::to_string(c.job) + " " + std::to_string(c.worker)));
    const Strings events = holding->EventsOf(c.job);
    const auto line = std::find(events.begin(), events.end(), "Log " + std::to_string(c.worker));
    for (const std::string& event : c.before) {
      EXPECT_LT(std::find(events.begin(), events.end(), event) - events.begin(), line - events.begin())
          << event << " in " << testing::PrintToString(events);
    }
  }
}

// A handler that fails when told job 1 started or a worker ended.
// Fails on every worker's end: "boom" the first time, "late" after.
class FailingHandler : public TestSupport::RecordingHandler {
 public:
  void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) override {
    RecordingHandler::OnThreadSuccess(job, worker, succeeded);
    throw std::runtime_error(ends++ == 0 ? "boom" : "late");
  }

 private:
  std::atomic<int> ends{0};
};

// The command loop reports an exception and goes on; once shutting down, an exception ends it without
// the termination event.
TEST_F(ThreadManagerCoreTest, LoopReportsExceptionsAndGoesOnUntilShutdown) {
  const auto failing = std::make_shared<FailingHandler>();
  manager->SetEventHandler(failing);
  manager->AddJob(1, Job());
  ASSERT_TRUE(failing->WaitFor("StartParent 1"));
  // A worker's end reaches the handler from the loop alone: an event the caller's own call hands on (as
  // AddJob does with what the loop queued meanwhile) would throw in the caller instead.
  factory->WorkersOf(1).at(0)->Finish(Exceptions::STATUS_DONE);
  ASSERT_TRUE(failing->WaitFor("SvcException boom 0"));
  manager->AddJob(2, Job());
  // Started on a later turn of the loop.
  ASSERT_TRUE(failing->WaitFor("StartParent 2"));

  manager->Shutdown();
  ASSERT_TRUE(failing->WaitFor("SvcException late 0"));
  SomeTurns();
  EXPECT_FALSE(manager->WaitTerminated(kTick));
  const Strings events = failing->Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "Terminated"), 0);
  factory->WorkersOf(2).at(0)->Finish(Exceptions::STATUS_STOPPED);
}

// The process's engine: one facade, events to the application's sink, and a teardown that waits for
// the engine to stop before its settings go.
TEST(EngineFacadeTest, FacadeCarriesEventsAndTearsDownAfterTheEngine) {
  EngineFacade::Teardown(1s);  // nothing made yet: nothing to do

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> names;
  EngineFacade::SetEventSink([&](EventsHandling::EngineEvent&& event) {
    std::lock_guard lock(mutex);
    names.push_back(event.name);
    changed.notify_all();
  });
  const auto waitFor = [&](const std::string& name) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s,
                            [&] { return std::find(names.begin(), names.end(), name) != names.end(); });
  };
  // A worker family of this test only, whose worker takes a while to notice its stop.
  Threads::DefaultWorkerFactory()->Register(
      ProtocolOf(9), [](WorkerRole role, bool secure, Threads::WorkerHost& manager, Manager::JobContext& job) {
        FakeWorker::Script script;
        script.setup = [](FakeWorker& worker) {
          while (!worker.StopRequested()) std::this_thread::sleep_for(1ms);
          std::this_thread::sleep_for(300ms);
        };
        script.result = Exceptions::STATUS_STOPPED;
        return std::make_shared<FakeWorker>(role, ProtocolOf(9), secure, manager, job, script);
      });

  EngineFacade* facade = EngineFacade::Instance();
  EXPECT_EQ(EngineFacade::Instance(), facade);
  EXPECT_EQ(facade->settings, EngineSettings::Instance());
  EXPECT_EQ(facade->manager, Manager::ThreadManager::Instance());
  DownloadEntity parameters;
  parameters.protocol = 9;
  facade->manager->AddJob(5, parameters);
  parameters.protocol = 4;  // no worker class for it
  facade->manager->AddJob(6, parameters);
  ASSERT_TRUE(waitFor("StartParentThreadNotification"));
  ASSERT_TRUE(waitFor("SpawnThreadFailNotification"));

  const std::shared_ptr<EngineSettings> settings = facade->settings;
  facade->manager->Shutdown();
  EngineFacade::Teardown(EngineFacade::DefaultTeardownBound());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(names.back(), "OnTerminationCompliteNotification");
  }
  EXPECT_NE(EngineSettings::Instance(), settings);
  EngineFacade::SetEventSink({});
}

}  // namespace
