#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "FailureReason.h"
#include "FetchOptions.h"
#include "FileLock.h"
#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineEvents.h"
#include "RavlinCore/EngineSettings.h"
#include "UrlCredentials.h"

namespace Manager {
class ThreadManager;
}

// One URL downloaded as one engine job into PATH.part, with its remaining ranges in PATH.map once a
// second; renamed to PATH only when the engine reports it complete. The job locks PATH.part before it
// reads or changes either file. Lives on the driver's main thread.
class FetchJob {
 public:
  enum class State { Running, Completed, Failed, Stopped };

  // url without credentials: they come apart (see TakeCredentials).
  FetchJob(std::string url, std::string path, std::optional<UrlCredentials> credentials);

  // The job's engine parameters, continuing from PATH.map when it fits PATH.part. False, and the job
  // failed with the reason, when the URL or the target folder cannot be used or another run holds
  // PATH.part.
  bool Prepare(const FetchOptions& options, const EngineSettingsValues& settings);
  const DownloadEntity& Parameters() const { return parameters; }

  // One of the job's events; the engine's questions are answered through manager.
  void Handle(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void Fail(const std::string& why);
  // The user's stop: the engine confirms it with JobStoppedNotification.
  void MarkStopRequested() { stopRequested = true; }

  State GetState() const { return state; }
  bool Finished() const { return state != State::Running; }
  // bytes this run, seconds, connections used, final state and, unless completed, the reason.
  std::string Summary() const;

  int64_t Loaded() const { return loaded; }
  int64_t Size() const { return size; }
  int64_t BytesPerSecond() const { return bytesPerSecond; }
  int32_t Connections() const { return connections; }

 private:
  // Handlers of the events a job acts on; Handle picks one by the event's name.
  void OnWorkerStarted(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnWorkerEnded(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnSizeKnown(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnProgress(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnLogMessage(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnValidatorKnown(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnRedirect(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnFolderList(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnCompleted(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnCriticalError(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnRunFailed(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnSpawnFailed(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void OnStopped(const EventsHandling::EngineEvent& event, Manager::ThreadManager& manager);
  void Complete(int64_t actuallyLoaded);
  void End(State final, const std::string& why);
  double Seconds() const;

  const std::string url;
  const std::string path;
  const std::string partPath;
  const std::string mapPath;
  const std::optional<UrlCredentials> credentials;
  // Held while the job lives; only its holder may remove PATH.part.
  FileLock partLock;
  DownloadEntity parameters;
  FailureContext context;
  // Which version of the remote file PATH.part holds; kept in PATH.map.
  std::string validator;
  // The last address a redirect led to.
  std::string redirectedTo;

  State state = State::Running;
  std::string reason;
  bool stopRequested = false;
  // PATH.map describes PATH.part: on failure both stay for the next run.
  bool mapWritten = false;

  int64_t resumedFrom = 0;  // bytes a previous run left
  int64_t loaded = 0;
  int64_t size = 0;  // 0 while unknown
  int64_t bytesPerSecond = 0;
  int32_t connections = 0;
  int32_t peakConnections = 0;
  std::optional<std::chrono::steady_clock::time_point> started;
  std::chrono::steady_clock::time_point ended;
};
