// Whole jobs through the thread manager and the engine's own HTTP workers against loopback peers: the
// running-job limit and priorities, speed limits, every operation in every state, the retry ladder,
// shutdown and the progress reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "FakeWorker.h"
#include "RavlinCore/DefaultWorkerFactory.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FailedRunFolder.h"
#include "RavlinCore/ThreadManager.h"
#include "RavlinCore/UrlParser.h"
#include "support/FreePort.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr size_t kKiB = 1024;

// nginx serves its docroot at full speed, and the docroot's "slow/" folder throttled per connection.
NginxOptions WithSlowFolder() {
  NginxOptions options;
  options.extraConfig = "location /slow/ { limit_rate 512k; sendfile_max_chunk 16k; }";
  return options;
}

// Where an event stands in a list of events: the first one that starts with prefix; the list's size
// when there is none.
size_t Position(const Strings& events, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < events.size(); ++i) {
    if (events[i].rfind(prefix, 0) == 0) return i;
  }
  return events.size();
}

// Where each request for path in nginx's access log asked to start; -1 for a request without a range.
std::vector<int64_t> RequestStarts(const std::vector<std::string>& log, const std::string& path) {
  static const std::regex line("GET (\\S+) \\d+ \\d+ range=\"(?:bytes=(\\d+)-)?[^\"]*\".*");
  std::vector<int64_t> starts;
  for (const std::string& entry : log) {
    std::smatch match;
    if (!std::regex_match(entry, match, line) || match[1] != path) continue;
    starts.push_back(match[2].matched ? std::stoll(match[2]) : -1);
  }
  return starts;
}

class EngineEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = EngineSettings::Instance()->Snapshot();
    EngineSettings::Instance()->Update([](EngineSettingsValues& v) {
      v.retryDelaySeconds = 0;
      v.errorRetryCount = 5;
      v.maxThreadErrors = 5;
      v.receiveTimeout = ACE_Time_Value(2);
      v.sendTimeout = ACE_Time_Value(2);
      v.connectTimeout = ACE_Time_Value(2);
    });
  }

  void TearDown() override {
    manager.reset();
    EngineSettings::Instance()->Update([this](EngineSettingsValues& v) { v = *saved; });
  }

  // tick: the cadence of the manager's passes. Each balancing pass hands out a second's budget, so speed
  // limits are measured on the real second.
  void Start(std::chrono::milliseconds tick = 50ms, bool foldFailedRuns = false) {
    Manager::ThreadManagerOptions options;
    options.tick = tick;
    manager = std::make_unique<Manager::ThreadManager>(Threads::DefaultWorkerFactory(), options);
    std::shared_ptr<EventsHandling::AbstractHandlerFactory> events = handler;
    if (foldFailedRuns) events = std::make_shared<EventsHandling::FailedRunFolder>(handler);
    manager->SetEventHandler(events);
    manager->Open();
  }

  // A file on nginx; its bytes are kept to compare with what the engine writes. Returns its URL.
  std::string Put(const std::string& path, size_t size) {
    files[path] = RandomBytes(size, files.size() + 1);
    nginx.putFile(path, files[path]);
    return nginx.httpUrl("/" + path);
  }

  DownloadEntity Job(const std::string& url, uint32_t job, bool suspended = false, int32_t priority = 0) {
    DownloadEntity parameters;
    UrlParser::Parse(url, parameters, true);
    parameters.targetPath = Target(job);
    parameters.threadsCount = 1;
    parameters.startSuspended = suspended;
    parameters.priority = priority;
    return parameters;
  }

  std::string Target(uint32_t job) const { return dir.pathOf(std::to_string(job) + ".bin"); }
  uint32_t State(uint32_t job) { return manager->GetJobState(job); }

  // The job's first event that starts with prefix (without the job id), waiting a bounded time; empty
  // when none came.
  std::string WaitForEvent(uint32_t job, const std::string& prefix, size_t occurrence = 1) {
    std::string found;
    Eventually([&] {
      size_t seen = 0;
      for (const std::string& event : handler->EventsOf(job)) {
        if (event.rfind(prefix, 0) == 0 && ++seen == occurrence) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  size_t Count(uint32_t job, const std::string& event) {
    const Strings events = handler->EventsOf(job);
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }

  // The job is fetching: a progress report shows at least that many bytes.
  bool Fetched(uint32_t job, int64_t bytes) {
    return Eventually([&] {
      const auto reports = handler->ProgressOf(job);
      return !reports.empty() && reports.back().loaded >= bytes;
    });
  }

  // nginx was asked for path from an offset of at least `from` (it logs a request once it is answered).
  bool Continued(const std::string& path, size_t from) {
    return Eventually([&] {
      const std::vector<int64_t> starts = RequestStarts(nginx.accessLog(), path);
      return std::any_of(starts.begin(), starts.end(),
                         [from](int64_t start) { return start >= static_cast<int64_t>(from); });
    });
  }

  // The job completed and its file holds the bytes of the nginx file at path.
  void ExpectCompletedWith(uint32_t job, const std::string& path) {
    const std::string size = std::to_string(files.at(path).size());
    EXPECT_EQ(WaitForEvent(job, "Completed").rfind("Completed " + size + " ", 0), 0u) << job;
    EXPECT_EQ(State(job), Manager::JOB_COMPLETED) << job;
    EXPECT_EQ(FileSha256Hex(Target(job)), Sha256Hex(files.at(path))) << job;
  }

  std::shared_ptr<const EngineSettingsValues> saved;
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  std::unique_ptr<Manager::ThreadManager> manager;
  NginxPeer nginx{WithSlowFolder()};
  std::map<std::string, std::string> files;
  TempDir dir{"kavo-end-to-end"};
};

// One job runs at a time; the waiting ones go by priority value, and a waiting job of a smaller value
// pushes the running one back, which later continues where it stopped.
TEST_F(EngineEndToEndTest, JobLimitAndPriorities) {
  Start();
  manager->SetMaxActiveJobs(1, 0);
  // Each running job is held to a trickle until what it waits for has happened: on a busy machine it could
  // otherwise end first.
  DownloadEntity first = Job(Put("slow/first.bin", 128 * kKiB), 1, false, 1);
  first.downloadLimit = 8 * kKiB;
  manager->AddJob(1, first);
  manager->AddJob(2, Job(Put("second.bin", 64 * kKiB), 2, false, 3));
  manager->AddJob(3, Job(Put("third.bin", 64 * kKiB), 3, false, 2));
  manager->SetJobDownloadLimit(1, 0);
  ExpectCompletedWith(1, "slow/first.bin");
  ExpectCompletedWith(3, "third.bin");
  ExpectCompletedWith(2, "second.bin");
  Strings events = handler->Events();
  EXPECT_LT(Position(events, "Added 2 5"), Position(events, "Completed 1"));
  EXPECT_LT(Position(events, "Added 3 5"), Position(events, "Completed 1"));
  EXPECT_LT(Position(events, "Completed 1"), Position(events, "StartParent 3"));
  EXPECT_LT(Position(events, "Completed 3"), Position(events, "StartParent 2"));

  DownloadEntity pushed = Job(Put("slow/pushed.bin", 256 * kKiB), 4, false, 5);
  pushed.downloadLimit = 16 * kKiB;
  manager->AddJob(4, pushed);
  ASSERT_TRUE(Fetched(4, 32 * kKiB));
  manager->AddJob(5, Job(Put("urgent.bin", 64 * kKiB), 5, false, 0));
  ASSERT_EQ(WaitForEvent(4, "Stopped"), "Stopped");
  manager->SetJobDownloadLimit(4, 0);
  ExpectCompletedWith(5, "urgent.bin");
  ExpectCompletedWith(4, "slow/pushed.bin");
  events = handler->Events();
  const size_t pushedBack = Position(events, "Stopped 4");
  EXPECT_LT(pushedBack, Position(events, "StartParent 5"));
  EXPECT_LT(Position(events, "Completed 5"), Position(events, "StartParent 4", pushedBack));
  // The second run asked only for what the first had not fetched.
  EXPECT_TRUE(Continued("/slow/pushed.bin", 32 * kKiB));
}

// The balancing pass on real connections, nginx unthrottled: a global limit of 4,800,000 B/s; job 1's
// own limit of 1,200,000 B/s holds, jobs 2 and 3 share the rest (1,800,000 each). Reports come once a
// second with the ranges still to fetch.
TEST_F(EngineEndToEndTest, GlobalAndOwnLimitsHold) {
  Start(1s);
  const struct {
    uint32_t job;
    int32_t own;
    double rate;
  } cases[] = {{1, 1200000, 1200000}, {2, 0, 1800000}, {3, 0, 1800000}};
  constexpr size_t kSize = 16 * kKiB * kKiB;
  std::vector<DownloadEntity> jobs;
  for (const auto& c : cases) {
    jobs.push_back(Job(Put("big" + std::to_string(c.job) + ".bin", kSize), c.job));
    jobs.back().downloadLimit = c.own;
  }
  manager->SetGlobalSpeedLimits(4800000, 0);
  for (size_t i = 0; i < jobs.size(); ++i) manager->AddJob(static_cast<int32_t>(cases[i].job), jobs[i]);

  // The shares hold once every job has its connection, which starts without a budget; on a busy machine a
  // job may connect a pass later than the others. Each job's window starts one report after the first
  // report at or after the last connection, so that it holds what the passes' budgets allowed.
  const auto connected = [](const RecordingHandler::Progress& report) { return !report.entries.empty(); };
  const auto connectedAt = [&](uint32_t job) -> std::optional<std::chrono::steady_clock::time_point> {
    const auto reports = handler->ProgressOf(job);
    const auto first = std::find_if(reports.begin(), reports.end(), connected);
    return first == reports.end() ? std::nullopt : std::optional(first->at);
  };
  std::chrono::steady_clock::time_point sharing;
  ASSERT_TRUE(Eventually([&] {
    for (const auto& c : cases) {
      const auto at = connectedAt(c.job);
      if (!at) return false;
      sharing = std::max(sharing, *at);
    }
    return true;
  }));
  const auto window = [&](uint32_t job) {
    auto reports = handler->ProgressOf(job);
    const auto shared = std::find_if(reports.begin(), reports.end(),
                                     [&](const RecordingHandler::Progress& report) { return report.at >= sharing; });
    reports.erase(reports.begin(), shared == reports.end() ? shared : shared + 1);
    return reports;
  };
  // The rate is taken over several passes: a report is stamped when it arrives, and on a busy machine one may
  // arrive late while the next does not, which over a single pass reads as a burst. A busy machine may also
  // starve a job below its share, so the share is checked loosely from below; the exact budgets are the
  // balancing test's. How often the reports come is the benchmark's to measure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    ASSERT_TRUE(Eventually([&] { return window(c.job).size() >= 6; }));
    const auto reports = window(c.job);
    const double seconds = std::chrono::duration<double>(reports.back().at - reports.front().at).count();
    const double rate = static_cast<double>(reports.back().loaded - reports.front().loaded) / seconds;
    EXPECT_LE(rate, c.rate * 1.2);
    EXPECT_GE(rate, c.rate * 0.5);
    const auto& last = reports.back();
    EXPECT_EQ(last.rest + last.loaded, static_cast<int64_t>(kSize));
    ASSERT_EQ(last.map.size(), 1u);
    EXPECT_EQ(last.map[0].start, last.loaded);
    EXPECT_EQ(last.entries.size(), 1u);
  }
}

TEST_F(EngineEndToEndTest, OperationsOnRunningJobs) {
  Start();
  const std::string slow = Put("slow/long.bin", 4 * kKiB * kKiB);  // outlasts the test
  for (uint32_t job = 1; job <= 4; ++job) manager->AddJob(static_cast<int32_t>(job), Job(slow, job));
  for (uint32_t job = 1; job <= 4; ++job) ASSERT_TRUE(Fetched(job, 1)) << job;
  manager->StopJob(1);
  manager->ResumeJob(2, true);
  manager->RestartJob(3, Job(Put("other.bin", 100000), 3));
  manager->DeleteJob(4, true);

  // Each acts once the job's connection has ended.
  EXPECT_EQ(WaitForEvent(1, "Stopped"), "Stopped");
  EXPECT_EQ(State(1), Manager::JOB_STOPPED);
  // Started again from its own parameters.
  EXPECT_EQ(WaitForEvent(2, "StartParent", 2), "StartParent");
  EXPECT_EQ(handler->EventsOf(2),
            (Strings{"Added 5", "StartParent", "ThreadSuccess 0 1", "NoChange", "StartParent"}));
  // Took the new parameters under its id.
  ExpectCompletedWith(3, "other.bin");
  EXPECT_EQ(WaitForEvent(4, "Deleted"), "Deleted");
  EXPECT_TRUE(manager->IsUnknownJob(4));
  EXPECT_EQ(Count(1, "StartParent") + Count(4, "StartParent"), 2u);
}

TEST_F(EngineEndToEndTest, OperationsOnQueuedJobs) {
  Start();
  manager->SetMaxActiveJobs(1, 0);
  manager->AddJob(10, Job(Put("slow/blocker.bin", 4 * kKiB * kKiB), 10));
  ASSERT_TRUE(handler->WaitFor("StartParent 10"));
  const std::string queued = Put("queued.bin", 100000);
  for (uint32_t job = 11; job <= 14; ++job) manager->AddJob(static_cast<int32_t>(job), Job(queued, job));
  manager->StopJob(11);
  manager->ResumeJob(12, true);
  manager->RestartJob(13, Job(Put("other.bin", 100000), 13));
  manager->DeleteJob(14, true);

  // Each is answered at once; the resumed and restarted jobs wait their turn again.
  EXPECT_EQ(handler->EventsOf(11), (Strings{"Added 5", "Stopped"}));
  EXPECT_EQ(handler->EventsOf(12), (Strings{"Added 5", "Resumed"}));
  EXPECT_EQ(handler->EventsOf(13), (Strings{"Added 5", "Resumed"}));
  EXPECT_EQ(handler->EventsOf(14), (Strings{"Added 5", "Deleted"}));
  EXPECT_FALSE(manager->IsJobWaiting(11));
  EXPECT_TRUE(manager->IsJobWaiting(12));
  EXPECT_TRUE(manager->IsJobWaiting(13));
  EXPECT_TRUE(manager->IsUnknownJob(14));

  manager->DeleteJob(10, true);
  ExpectCompletedWith(12, "queued.bin");
  ExpectCompletedWith(13, "other.bin");
  EXPECT_EQ(State(11), Manager::JOB_STOPPED);
  EXPECT_EQ(Count(11, "StartParent"), 0u);
}

TEST_F(EngineEndToEndTest, OperationsOnJobsWaitingForARetry) {
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.retryDelaySeconds = 1; });
  Start();
  const RefusedPort gone;
  const std::string refused = "http://127.0.0.1:" + std::to_string(gone.port()) + "/gone.bin";
  for (uint32_t job = 21; job <= 24; ++job) manager->AddJob(static_cast<int32_t>(job), Job(refused, job));
  for (uint32_t job = 21; job <= 24; ++job) {
    ASSERT_TRUE(handler->WaitFor("Resumable " + std::to_string(job) + " 0 3")) << job;
    ASSERT_EQ(State(job), Manager::JOB_RETRY_WAIT) << job;
  }
  manager->StopJob(21);
  manager->ResumeJob(22, true);
  manager->RestartJob(23, Job(Put("other.bin", 100000), 23));
  manager->DeleteJob(24, true);

  EXPECT_EQ(handler->EventsOf(21).back(), "Stopped");
  EXPECT_EQ(State(21), Manager::JOB_STOPPED);
  // Tried again at once, without waiting for its timer.
  EXPECT_EQ(WaitForEvent(22, "Resumable", 2).rfind("Resumable", 0), 0u);
  ExpectCompletedWith(23, "other.bin");
  EXPECT_EQ(handler->EventsOf(24).back(), "Deleted");
  // The retries they waited for never come.
  std::this_thread::sleep_for(1300ms);
  EXPECT_EQ(Count(21, "StartParent"), 1u);
  EXPECT_EQ(handler->EventsOf(21).back(), "Stopped");
  EXPECT_EQ(Count(24, "StartParent"), 1u);
  EXPECT_EQ(handler->EventsOf(24).back(), "Deleted");
}

// A stopped job keeps what it fetched: StartJob continues it, ResumeJob starts it again from 0.
TEST_F(EngineEndToEndTest, OperationsOnStoppedJobs) {
  Start();
  // Held to a trickle until they are stopped, so that on a busy machine neither ends before its stop.
  for (const uint32_t job : {31u, 32u}) {
    DownloadEntity held = Job(Put(job == 31 ? "slow/continued.bin" : "slow/again.bin", 2 * kKiB * kKiB), job);
    held.downloadLimit = 16 * kKiB;
    manager->AddJob(static_cast<int32_t>(job), held);
  }
  const std::string suspended = Put("suspended.bin", 100000);
  for (uint32_t job = 33; job <= 35; ++job) {
    manager->AddJob(static_cast<int32_t>(job), Job(suspended, job, true));
  }
  for (const uint32_t job : {31u, 32u}) {
    ASSERT_TRUE(Fetched(job, 32 * kKiB)) << job;
    manager->StopJob(job);
    ASSERT_EQ(WaitForEvent(job, "Stopped"), "Stopped") << job;
    manager->SetJobDownloadLimit(job, 0);
  }
  manager->StartJob(31);
  manager->ResumeJob(32, true);
  manager->StopJob(33);
  manager->RestartJob(34, Job(Put("other.bin", 100000), 34));
  manager->DeleteJob(35, true);

  ExpectCompletedWith(31, "slow/continued.bin");
  ExpectCompletedWith(32, "slow/again.bin");
  ExpectCompletedWith(34, "other.bin");
  EXPECT_EQ(handler->EventsOf(33), (Strings{"Added 6"}));
  EXPECT_EQ(handler->EventsOf(35), (Strings{"Added 6", "Deleted"}));
  EXPECT_TRUE(Continued("/slow/continued.bin", 32 * kKiB));
  EXPECT_TRUE(Eventually([&] {
    return RequestStarts(nginx.accessLog(), "/slow/again.bin") == std::vector<int64_t>{-1, -1};
  }));
}

// Completed and failed jobs: a resume or restart runs them again, a delete removes them, a stop does
// nothing.
TEST_F(EngineEndToEndTest, OperationsOnEndedJobs) {
  Start();
  const std::string done = Put("done.bin", 100000);
  const std::string missing = nginx.httpUrl("/missing.bin");
  manager->SetMaxActiveJobs(10, 0);
  for (const uint32_t job : {41u, 42u, 43u, 44u}) manager->AddJob(static_cast<int32_t>(job), Job(done, job));
  for (const uint32_t job : {45u, 46u}) manager->AddJob(static_cast<int32_t>(job), Job(missing, job));
  for (const uint32_t job : {41u, 42u, 43u, 44u}) ASSERT_FALSE(WaitForEvent(job, "Completed").empty()) << job;
  for (const uint32_t job : {45u, 46u}) ASSERT_EQ(WaitForEvent(job, "Critical"), "Critical 0 65 404") << job;

  manager->RestartJob(41, Job(Put("other.bin", 100000), 41));
  manager->ResumeJob(42, true);
  manager->DeleteJob(43, true);
  manager->StopJob(44);
  manager->ResumeJob(45, true);
  manager->RestartJob(46, Job(done, 46));

  EXPECT_FALSE(WaitForEvent(41, "Completed", 2).empty());
  EXPECT_EQ(FileSha256Hex(Target(41)), Sha256Hex(files.at("other.bin")));
  EXPECT_FALSE(WaitForEvent(42, "Completed", 2).empty());
  EXPECT_EQ(FileSha256Hex(Target(42)), Sha256Hex(files.at("done.bin")));
  EXPECT_EQ(handler->EventsOf(43).back(), "Deleted");
  EXPECT_EQ(WaitForEvent(45, "Critical", 2), "Critical 0 65 404");
  ExpectCompletedWith(46, "done.bin");
  EXPECT_EQ(State(44), Manager::JOB_COMPLETED);
  EXPECT_EQ(Count(44, "StartParent"), 1u);
}

// Resumable failures are retried after the delay until the runs allowed are used up: a refused
// connection ends in state 12 after three runs, a server that drops the first two answers completes.
TEST_F(EngineEndToEndTest, RetryLadder) {
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) {
    v.retryDelaySeconds = 1;
    v.errorRetryCount = 3;
  });
  Start();
  const std::string content = RandomBytes(50000, 7);
  ScriptedServer flaky([&](const std::string&, size_t connection) {
    if (connection < 2) return Script{Close()};
    return Script{Send("HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + content), Close()};
  });
  const RefusedPort gone;
  const auto started = std::chrono::steady_clock::now();
  manager->AddJob(1, Job("http://127.0.0.1:" + std::to_string(gone.port()) + "/gone.bin", 1));
  manager->AddJob(2, Job("http://127.0.0.1:" + std::to_string(flaky.port()) + "/flaky.bin", 2));

  const std::string refused = "Critical 0 3 " + std::to_string(ECONNREFUSED);
  ASSERT_EQ(WaitForEvent(1, "Critical"), refused);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
  // A retry that finds the other job running queues first (and says so).
  Strings events = handler->EventsOf(1);
  std::erase(events, "Resumed");
  EXPECT_EQ(events, (Strings{"Added 1", "StartParent", "ThreadSuccess 0 0", "Resumable 0 3",  // run 1
                             "StartParent", "ThreadSuccess 0 0", "Resumable 0 3",             // run 2
                             "StartParent", "ThreadSuccess 0 0", refused}));                  // run 3
  EXPECT_EQ(State(1), Manager::JOB_TOO_MANY_ERRORS);

  ASSERT_EQ(WaitForEvent(2, "Completed"), "Completed 50000 50000");
  EXPECT_EQ(Count(2, "Resumable 0 5"), 2u);
  EXPECT_EQ(FileSha256Hex(Target(2)), Sha256Hex(content));
}

// Jobs that fail and are retried again and again hold the timers of their last run and retry only, however many
// runs they made, whichever way their runs fail: no progress pass runs while every job waits for its retry, so
// nothing else lets the spent ones go.
TEST_F(EngineEndToEndTest, LinksRetriedManyTimesHoldABoundedNumberOfTimers) {
  constexpr int kRuns = 40;
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) {
    v.retryDelaySeconds = 0;
    v.errorRetryCount = kRuns;
  });
  Start(60s);
  const RefusedPort gone;
  ScriptedServer closing([](const std::string&, size_t) { return Script{Close()}; });
  // Without ranges a run cut short cannot be continued by another connection: its job's run fails as a whole.
  ScriptedServer cut([](const std::string&, size_t) {
    return Script{Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x')), Close()};
  });
  const std::pair<const char*, uint16_t> cases[] = {
      {"a refused connection", gone.port()},
      {"a server that closes at once", closing.port()},
      {"a body cut short", cut.port()},
  };
  manager->SetMaxActiveJobs(10, 0);
  uint32_t job = 1;
  for (const auto& [what, port] : cases) {
    manager->AddJob(static_cast<int32_t>(job), Job("http://127.0.0.1:" + std::to_string(port) + "/x.bin", job));
    ++job;
  }
  job = 1;
  for (const auto& [what, port] : cases) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(WaitForEvent(job, "Critical").empty()) << ::testing::PrintToString(handler->EventsOf(job));
    const Strings events = handler->EventsOf(job);
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("Resumable", 0) == 0; }),
        kRuns - 1)
        << ::testing::PrintToString(events);
    ++job;
  }
  // The last retry timer and the last run's two pass timers.
  EXPECT_LE(manager->HeldTimerCount(), 3u);
}

// Records each failed run as the application gets it: one line with its error, and the codes of its log lines.
class RunRecordingHandler : public RecordingHandler {
 public:
  void OnRunFailed(uint32_t job, const EventsHandling::FailedRun& run) override {
    std::string codes;
    for (const auto& line : run.lines) codes += " " + std::to_string(line.code);
    Note(std::string(run.stopped ? "RunStopped " : "RunFailed ") + std::to_string(job) + " " +
         std::to_string(run.critical ? 1 : 0) + " " + std::to_string(run.status) + " " + std::to_string(run.errcode) +
         " |" + codes);
  }
};

// Strings without their log codes ("RunFailed 0 3 0").
Strings WithoutCodes(Strings events) {
  for (std::string& event : events) event = event.substr(0, event.find(" |"));
  return events;
}

// A run that fails before it gets anywhere reaches the handler as one report with its log lines, and is
// retried as often and after the same wait as before; a run that fetches is reported as it goes.
TEST_F(EngineEndToEndTest, AFailedRunIsOneReportAndIsRetriedAsBefore) {
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) {
    v.retryDelaySeconds = 1;
    v.errorRetryCount = 3;
  });
  handler = std::make_shared<RunRecordingHandler>();
  // No progress pass comes while the runs last: what a run is held for is its own events.
  Start(60s, true);
  const RefusedPort gone;
  ScriptedServer closing([](const std::string&, size_t) { return Script{Close()}; });
  const std::string arrives = Put("arrives.bin", 100000);
  const std::string refused = "RunFailed 0 3 0";
  const std::string closed = "RunFailed 0 " + std::to_string(Exceptions::STATUS_RECEIVE_ERROR) + " 0";
  struct Case {
    const char* what;
    std::string url;
    Strings runs;  // the job's events, "Added" and "Resumed" left out
  };
  const Case cases[] = {
      {"a refused connection",
       "http://127.0.0.1:" + std::to_string(gone.port()) + "/gone.bin",
       {refused, refused, "RunFailed 1 3 " + std::to_string(ECONNREFUSED)}},
      {"a server that closes at once",
       "http://127.0.0.1:" + std::to_string(closing.port()) + "/closed.bin",
       {closed, closed, "RunFailed 1 " + std::to_string(Exceptions::STATUS_RECEIVE_ERROR) + " 0"}},
      {"a missing file", nginx.httpUrl("/missing.bin"), {"RunFailed 1 65 404"}},
  };
  manager->SetMaxActiveJobs(10, 0);
  const auto started = std::chrono::steady_clock::now();
  uint32_t job = 1;
  for (const Case& c : cases) {
    manager->AddJob(static_cast<int32_t>(job), Job(c.url, job));
    ++job;
  }
  manager->AddJob(static_cast<int32_t>(job), Job(arrives, job));

  job = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(WaitForEvent(job, c.runs.back()).empty()) << ::testing::PrintToString(handler->EventsOf(job));
    Strings events = handler->EventsOf(job);
    std::erase_if(events, [](const std::string& e) { return e.rfind("Added", 0) == 0 || e == "Resumed"; });
    EXPECT_EQ(WithoutCodes(events), c.runs);
    // Each report carries its run's lines, the connection it tried among them.
    for (const std::string& run : events) {
      EXPECT_NE(run.find(" " + std::to_string(EventsHandling::JOBLOG_CONNECTING)), std::string::npos) << run;
    }
    ++job;
  }
  // Two retries, each after its second.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
  EXPECT_EQ(State(1), Manager::JOB_TOO_MANY_ERRORS);
  EXPECT_EQ(State(3), Manager::JOB_FAILED);
  ExpectCompletedWith(job, "arrives.bin");
  EXPECT_EQ(Position(handler->EventsOf(job), "StartParent"), 1u);
  EXPECT_EQ(Position(handler->EventsOf(job), "RunFailed"), handler->EventsOf(job).size());
}

// A run stopped before it got anywhere is one report too, marked stopped, whether the scheduler pushed it back
// for a job ahead of it or the user stopped it.
TEST_F(EngineEndToEndTest, ARunStoppedBeforeItGotAnywhereIsOneReport) {
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.errorRetryCount = 1; });
  handler = std::make_shared<RunRecordingHandler>();
  Start(60s, true);
  manager->SetMaxActiveJobs(1, 0);
  // Takes the request and never answers: each run waits there until it is stopped.
  ScriptedServer silent([](const std::string&, size_t) { return Script{Stall(30s)}; });
  const RefusedPort gone;
  manager->AddJob(2, Job("http://127.0.0.1:" + std::to_string(silent.port()) + "/silent.bin", 2, false, 5));
  ASSERT_TRUE(Eventually([&] { return silent.connectionCount() == 1; }));
  // A job of a smaller priority value pushes it back, fails at once and gives the slot back.
  manager->AddJob(1, Job("http://127.0.0.1:" + std::to_string(gone.port()) + "/gone.bin", 1, false, 0));
  ASSERT_FALSE(WaitForEvent(1, "RunFailed 1").empty()) << ::testing::PrintToString(handler->EventsOf(1));
  ASSERT_TRUE(Eventually([&] { return silent.connectionCount() == 2; }));
  manager->StopJob(2);

  ASSERT_FALSE(WaitForEvent(2, "RunStopped", 2).empty()) << ::testing::PrintToString(handler->EventsOf(2));
  Strings events = handler->EventsOf(2);
  std::erase_if(events, [](const std::string& e) { return e.rfind("Added", 0) == 0 || e == "Resumed"; });
  EXPECT_EQ(WithoutCodes(events), (Strings{"RunStopped 0 0 0", "RunStopped 0 0 0"}));
  for (const std::string& run : events) {
    EXPECT_NE(run.find(" " + std::to_string(EventsHandling::JOBLOG_CONNECTING)), std::string::npos) << run;
  }
  EXPECT_EQ(State(2), Manager::JOB_STOPPED);
}

// Shutdown returns at once; the running jobs stop (also one whose connection waits for its byte
// budget) with no stop report, a queued job and a job waiting for its retry stay as they are, and
// nothing follows the termination event.
TEST_F(EngineEndToEndTest, ShutdownWithRunningJobs) {
  // Job 3's retry must still be due when the engine shuts down, however slowly a busy machine starts the others.
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.retryDelaySeconds = 6; });
  Start(1s);
  manager->SetMaxActiveJobs(2, 0);
  const std::string slow = Put("slow/long.bin", 4 * kKiB * kKiB);
  DownloadEntity limited = Job(Put("big.bin", 4 * kKiB * kKiB), 2);
  limited.downloadLimit = 16 * kKiB;
  const RefusedPort gone;
  manager->AddJob(3, Job("http://127.0.0.1:" + std::to_string(gone.port()) + "/gone.bin", 3));
  ASSERT_TRUE(handler->WaitFor("Resumable 3 0 3"));
  const auto retryDue = std::chrono::steady_clock::now() + 6s;
  manager->AddJob(1, Job(slow, 1));
  manager->AddJob(2, limited);
  manager->AddJob(4, Job(slow, 4));
  ASSERT_TRUE(handler->WaitFor("StartParent 2"));
  // Job 1 is fetching, job 2's connection waits for its first budget.
  std::this_thread::sleep_for(200ms);

  manager->Shutdown();
  ASSERT_TRUE(manager->WaitTerminated(30s));
  for (const uint32_t job : {1u, 2u}) {
    EXPECT_EQ(handler->EventsOf(job).back(), "NoChange") << job;
    EXPECT_EQ(State(job), Manager::JOB_STOPPED) << job;
  }
  EXPECT_EQ(handler->EventsOf(4), (Strings{"Added 5"}));
  EXPECT_EQ(State(3), Manager::JOB_RETRY_WAIT);
  const Strings events = handler->Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "Terminated");
  std::this_thread::sleep_until(retryDue + 300ms);
  EXPECT_EQ(handler->Events(), events);
  EXPECT_EQ(Count(3, "StartParent"), 1u);
}

}  // namespace
