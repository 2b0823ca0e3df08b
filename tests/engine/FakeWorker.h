#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/GenericThread.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/ThreadManager.h"
#include "RavlinCore/WorkerFactory.h"

namespace TestSupport {

using namespace std::chrono_literals;

// A worker whose download body the test drives: it runs its setup, then holds its connection until the
// test finishes it with a status or the job stops it (then it returns its stop status, 1 by default).
class FakeWorker : public Threads::GenericThread {
 public:
  struct Script {
    std::function<void(FakeWorker&)> setup;  // on the worker's thread, before it holds
    std::optional<int32_t> result;           // end at once with this status instead of holding
    int32_t stopStatus = Exceptions::STATUS_STOPPED;
    bool ignoreStop = false;  // holds until finished even when stopped
  };

  FakeWorker(Threads::WorkerRole role, Protocol protocol, bool secure, Threads::WorkerHost& manager,
             Manager::JobContext& job, Script script)
      : GenericThread(secure, &manager, job, job.jobId), role(role), protocol(protocol), script(std::move(script)) {}

  int32_t Run() override {
    if (script.setup) script.setup(*this);
    if (script.result) return *script.result;
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    // Bounded: a forgotten worker ends the test instead of hanging it.
    changed.wait_for(lock, 20s, [this] { return result.has_value() || (StopRequested() && !script.ignoreStop); });
    if (result) return *result;
    return StopRequested() ? script.stopStatus : Exceptions::STATUS_RECEIVE_ERROR;
  }

  // The connection's answer was accepted: the job may grow by a further connection.
  void Answer() {
    {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, 5s, [this] { return started; });
    }
    AllowGrowth(true);
  }

  void Stop(int32_t state) override {
    GenericThread::Stop(state);
    std::lock_guard lock(mutex);
    changed.notify_all();
  }

  void Finish(int32_t status) {
    std::lock_guard lock(mutex);
    result = status;
    changed.notify_all();
  }

  int32_t JobId() const { return jobId; }
  using GenericThread::job;
  // Bytes the worker wrote for its job, as a download loop counts them.
  using GenericThread::NoteReceived;

  const Threads::WorkerRole role;
  const Protocol protocol;

 private:
  Script script;
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  std::optional<int32_t> result;
};

// Passes a worker's requests on to its host and tells of each result it has queued there.
class ResultRelay : public Threads::WorkerHost {
 public:
  ResultRelay(Threads::WorkerHost& host, std::function<void(int32_t jobId)> queued)
      : host(host), queued(std::move(queued)) {}

  int PostCommand(const Manager::EngineCommand& command) override {
    const int result = host.PostCommand(command);
    if (result == 0 && command.command == Manager::COMMAND_WORKER_FINISHED) queued(command.b);
    return result;
  }
  void OnGrowthAllowed(int32_t jobId) override { host.OnGrowthAllowed(jobId); }
  std::chrono::milliseconds Tick() const override { return host.Tick(); }

 private:
  Threads::WorkerHost& host;
  const std::function<void(int32_t)> queued;
};

// Makes FakeWorkers and keeps them, in the order they were made, for the test to drive.
class FakeWorkerFactory : public Threads::WorkerFactory {
 public:
  using Scripter = std::function<FakeWorker::Script(Threads::WorkerRole role, Manager::JobContext& job)>;

  void SetScripter(Scripter next) {
    std::lock_guard lock(mutex);
    scripter = std::move(next);
  }

  std::shared_ptr<Threads::GenericThread> MakeWorker(Threads::WorkerRole role, Protocol protocol, bool secure,
                                                     Threads::WorkerHost& manager, Manager::JobContext& job) override {
    if (protocol != PROTOCOL_HTTP && protocol != PROTOCOL_HTTPS && protocol != PROTOCOL_FTP) return nullptr;
    std::lock_guard lock(mutex);
    relays.push_back(std::make_unique<ResultRelay>(manager, [this](int32_t jobId) {
      std::lock_guard lock(mutex);
      queuedResults.push_back(jobId);
      changed.notify_all();
    }));
    auto worker = std::make_shared<FakeWorker>(role, protocol, secure, *relays.back(), job,
                                               scripter ? scripter(role, job) : FakeWorker::Script{});
    workers.push_back(worker);
    changed.notify_all();
    return worker;
  }

  // The index-th worker made (for any job), waiting for it a bounded time; null when it never came.
  std::shared_ptr<FakeWorker> Worker(size_t index, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, timeout, [&] { return workers.size() > index; });
    return workers.size() > index ? workers[index] : nullptr;
  }

  // The workers made so far for one job.
  std::vector<std::shared_ptr<FakeWorker>> WorkersOf(int32_t jobId) {
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<FakeWorker>> found;
    for (const auto& worker : workers) {
      if (worker->JobId() == jobId) found.push_back(worker);
    }
    return found;
  }

  size_t Count() {
    std::lock_guard lock(mutex);
    return workers.size();
  }

  // Waits a bounded time until a worker of the job has queued its result with the manager.
  bool WaitResultQueued(int32_t jobId, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
      return std::find(queuedResults.begin(), queuedResults.end(), jobId) != queuedResults.end();
    });
  }

 private:
  Scripter scripter;
  std::mutex mutex;
  std::condition_variable changed;
  // Before the workers, which refer to them, so that they go last.
  std::vector<std::unique_ptr<ResultRelay>> relays;
  std::vector<std::shared_ptr<FakeWorker>> workers;
  std::vector<int32_t> queuedResults;
};

// Records every event as a short text ("Added 7 1", "Stopped 7"), progress reports apart.
class RecordingHandler : public EventsHandling::AbstractHandlerFactory {
 public:
  struct Progress {
    uint32_t job;
    int64_t rest;
    int64_t loaded;
    std::vector<EventsHandling::ThreadProgressEntry> entries;
    std::vector<DownloadNode> map;
    std::chrono::steady_clock::time_point at;  // when it came
  };

  std::vector<std::string> Events() {
    std::lock_guard lock(mutex);
    return events;
  }
  // The events of one job, without the job id.
  std::vector<std::string> EventsOf(uint32_t job) {
    std::lock_guard lock(mutex);
    std::vector<std::string> found;
    const std::string marker = " " + std::to_string(job);
    for (const std::string& event : events) {
      const size_t space = event.find(' ');
      if (space == std::string::npos) continue;
      const std::string rest = event.substr(space);
      if (rest == marker || rest.rfind(marker + " ", 0) == 0) {
        found.push_back(event.substr(0, space) + rest.substr(marker.size()));
      }
    }
    return found;
  }
  bool WaitFor(const std::string& event, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout,
                            [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
  }
  // Waits until the event has been recorded count times.
  bool WaitForCount(const std::string& event, size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
      return static_cast<size_t>(std::count(events.begin(), events.end(), event)) >= count;
    });
  }
  std::vector<Progress> ProgressOf(uint32_t job) {
    std::lock_guard lock(mutex);
    std::vector<Progress> found;
    for (const Progress& report : progress) {
      if (report.job == job) found.push_back(report);
    }
    return found;
  }
  // A line of the test's own ("Name job ..."), recorded in order with the events.
  void Note(const std::string& line) {
    std::lock_guard lock(mutex);
    events.push_back(line);
    changed.notify_all();
  }
  bool WaitForProgress(uint32_t job, size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
      return static_cast<size_t>(std::count_if(progress.begin(), progress.end(),
                                               [job](const Progress& p) { return p.job == job; })) >= count;
    });
  }

  void OnJobAdded(uint32_t job, int32_t state) override { Record("Added", job, {state}); }
  void OnJobDeleted(uint32_t job, bool) override { Record("Deleted", job); }
  void OnJobStopped(uint32_t job, bool) override { Record("Stopped", job); }
  void OnJobNoChange(uint32_t job) override { Record("NoChange", job); }
  void OnJobNeedResume(uint32_t job, bool) override { Record("NeedResume", job); }
  void OnJobResumed(uint32_t job, bool) override { Record("Resumed", job); }
  void OnJobCompleted(uint32_t job, const EventsHandling::JobCompletionInfo& info) override {
    Record("Completed", job, {info.filesize, info.actuallyloaded});
  }
  void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) override {
    Record("ThreadSuccess", job, {worker, succeeded ? 1 : 0});
  }
  void OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded,
                           const std::vector<EventsHandling::ThreadProgressEntry>& entries,
                           const std::vector<DownloadNode>& map, int64_t) override {
    std::lock_guard lock(mutex);
    progress.push_back({job, rest, loaded, entries, map, std::chrono::steady_clock::now()});
    changed.notify_all();
  }
  void OnRemoteDateKnown(uint32_t, const struct tm&) override {}
  void OnDownloadupStateUpdated(uint32_t, bool) override {}
  void OnStateContentTypeUpdated(uint32_t, std::string_view) override {}
  void OnProtocolSizeKnew(uint32_t, int64_t) override {}
  void OnProtocolLogMsg(uint32_t, int32_t, int32_t, std::string_view, int32_t) override {}
  void OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t) override {
    Record("SpawnFail", job, {threadtype});
  }
  void OnStartParentThread(uint32_t job) override { Record("StartParent", job); }
  void OnStartResumedThread(uint32_t job) override { Record("StartResumed", job); }
  void OnStartChildThread(uint32_t job, int32_t worker) override { Record("StartChild", job, {worker}); }
  void OnSvcManagerException(std::string_view text, int32_t code) override {
    std::lock_guard lock(mutex);
    events.push_back("SvcException " + std::string(text) + " " + std::to_string(code));
    changed.notify_all();
  }
  void OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) override {
    Record("Critical", job, {worker, status, errcode});
  }
  void OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) override {
    Record("Resumable", job, {worker, status});
  }
  void OnUpdateFtpFolderList(uint32_t, const std::vector<EventsHandling::FtpFolderEntry>&) override {}
  void OnGetRedirectUrl(uint32_t, std::string_view, bool) override {}
  void OnContentDsposition(uint32_t, int32_t, int32_t, std::string_view) override {}
  bool RequestCredentials(uint32_t, std::string&, std::string&) override { return false; }
  void OnTerminationComplite() override {
    std::lock_guard lock(mutex);
    events.push_back("Terminated");
    changed.notify_all();
  }
  bool IsThreadCreationLimited(uint32_t, int32_t) override { return false; }
  void OnThreadCreateLimitatio(uint32_t) override {}

 private:
  void Record(const std::string& name, uint32_t job, std::vector<int64_t> values = {}) {
    std::string text = name + " " + std::to_string(job);
    for (const int64_t value : values) text += " " + std::to_string(value);
    std::lock_guard lock(mutex);
    events.push_back(std::move(text));
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::vector<Progress> progress;
};

// Polls a condition a bounded time (for engine state that no event reports). The bound only ends a test that
// would otherwise hang: a loaded machine under a sanitizer can take many seconds for what takes milliseconds.
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// An HTTP job on loopback; threads: its connection limit.
inline DownloadEntity HttpJob(int32_t priority = 0, bool suspended = false, uint8_t threads = 5) {
  DownloadEntity parameters;
  parameters.url = "http://127.0.0.1/file.bin";
  parameters.protocol = 1;
  parameters.server = "127.0.0.1";
  parameters.object = "file.bin";
  parameters.priority = priority;
  parameters.startSuspended = suspended;
  parameters.threadsCount = threads;
  return parameters;
}

// A manager on fake workers with a short tick, its events recorded.
class ManagerFixture : public ::testing::Test {
 protected:
  static constexpr auto kTick = 20ms;

  void SetUp() override {
    EngineSettings::Instance()->Update([](EngineSettingsValues& values) {
      values.retryDelaySeconds = 0;
      values.errorRetryCount = 5;
      values.maxThreadErrors = 5;
    });
    Start({});
  }

  void Start(Manager::ThreadManagerOptions options, std::chrono::milliseconds tick = kTick) {
    options.tick = tick;
    manager = std::make_unique<Manager::ThreadManager>(factory, options);
    manager->SetEventHandler(handler);
    manager->Open();
  }

  static DownloadEntity Job(int32_t priority = 0, bool suspended = false, uint8_t threads = 5) {
    return HttpJob(priority, suspended, threads);
  }

  uint32_t State(uint32_t job) { return manager->GetJobState(job); }
  bool StateBecomes(uint32_t job, uint32_t state) {
    return Eventually([&] { return manager->GetJobState(job) == state; });
  }
  // Lets a few loop turns pass, for checks that something does not happen.
  static void SomeTurns() { std::this_thread::sleep_for(kTick * 8); }

  std::shared_ptr<FakeWorkerFactory> factory = std::make_shared<FakeWorkerFactory>();
  std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
  std::unique_ptr<Manager::ThreadManager> manager;
};

}  // namespace TestSupport
