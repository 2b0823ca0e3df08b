#include "Fetcher.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

#include "EventQueue.h"
#include "FetchJob.h"
#include "ProgressLine.h"
#include "RavlinCore/EngineFacade.h"
#include "RavlinCore/ThreadManager.h"
#include "UrlCredentials.h"

namespace {

volatile std::sig_atomic_t stopSignals = 0;

void OnStopSignal(int) {
  stopSignals = stopSignals + 1;
  if (stopSignals > 1) ::_exit(130);
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

uint32_t JobIdOf(const EventsHandling::EngineEvent& event) {
  const EventsHandling::EngineValue* value = event.Find(EventsHandling::Key::uuid);
  const uint32_t* id = value ? std::get_if<uint32_t>(value) : nullptr;
  return id ? *id : 0;
}

}  // namespace

int RunFetch(const FetchOptions& options, const std::vector<std::string>& paths) {
  // Shared with the sink: an engine thread may still be inside it while the driver ends.
  auto queue = std::make_shared<EventQueue>();
  EngineFacade::SetEventSink([queue](EventsHandling::EngineEvent&& event) { queue->Push(std::move(event)); });
  EngineFacade* engine = EngineFacade::Instance();
  engine->settings->Update([&options](EngineSettingsValues& values) {
    // One try per job: a failure is reported at once, and running again continues from the map.
    values.errorRetryCount = 1;
    if (!options.caFile.empty()) values.tlsCaFile = options.caFile;
  });
  Manager::ThreadManager& manager = *engine->manager;
  manager.SetGlobalSpeedLimits(options.globalLimit, 0);
  if (options.jobsLimit) manager.SetMaxActiveJobs(*options.jobsLimit, 0);
  CatchStopSignals();

  ProgressLine progress;
  const auto report = [&progress](const FetchJob& job) {
    progress.Clear();
    std::printf("%s\n", job.Summary().c_str());
    std::fflush(stdout);
  };

  std::vector<std::unique_ptr<FetchJob>> jobs;
  std::map<uint32_t, FetchJob*> byId;
  const auto settings = engine->settings->Snapshot();
  for (size_t i = 0; i < options.urls.size(); ++i) {
    UrlWithoutCredentials typed = TakeCredentials(options.urls[i]);
    auto job = std::make_unique<FetchJob>(std::move(typed.url), paths[i], std::move(typed.credentials));
    if (job->Prepare(options, *settings)) {
      try {
        const uint32_t id = manager.NewJobId();
        // Registered first: the job's events may come before AddJob returns.
        byId[id] = job.get();
        manager.AddJob(static_cast<int32_t>(id), job->Parameters());
      } catch (const std::exception& error) {
        job->Fail(std::string("the engine refused the job: ") + error.what());
      }
    }
    if (job->Finished()) report(*job);
    jobs.push_back(std::move(job));
  }

  bool stopping = false;
  const auto unfinished = [&jobs] {
    return std::any_of(jobs.begin(), jobs.end(), [](const auto& job) { return !job->Finished(); });
  };
  while (unfinished()) {
    for (const EventsHandling::EngineEvent& event : queue->Take(std::chrono::milliseconds(250))) {
      const auto found = byId.find(JobIdOf(event));
      if (found == byId.end() || found->second->Finished()) continue;
      found->second->Handle(event, manager);
      if (found->second->Finished()) report(*found->second);
    }
    if (stopSignals > 0 && !stopping) {
      stopping = true;
      for (const auto& [id, job] : byId) {
        if (job->Finished()) continue;
        job->MarkStopRequested();
        manager.StopJob(id);
      }
    }
    progress.Show(jobs);
  }
  progress.Clear();

  EngineFacade::SetEventSink(nullptr);
  try {
    manager.Shutdown();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine-fetch: the engine did not shut down cleanly: %s\n", error.what());
  }
  EngineFacade::Teardown(EngineFacade::DefaultTeardownBound());
  const bool allCompleted = std::all_of(jobs.begin(), jobs.end(), [](const auto& job) {
    return job->GetState() == FetchJob::State::Completed;
  });
  return allCompleted ? 0 : 1;
}
