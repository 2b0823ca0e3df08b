#pragma once
// A worker whose body the test writes, in a job whose log events are recorded.
#include <gmock/gmock.h>

#include <ace/Manual_Event.h>
#include <ace/Monotonic_Time_Policy.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MockEventHandler.h"
#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/GenericThread.h"
#include "StandInJob.h"

namespace TestSupport {

class ScriptedWorker : public Threads::GenericThread {
 public:
  explicit ScriptedWorker(Manager::JobContext& job, Threads::WorkerHost* manager = nullptr)
      : GenericThread(false, manager, job, job.jobId) {}

  // What a body uses, as a worker class would.
  using GenericThread::connector;
  using GenericThread::job;
  using GenericThread::NoteReceived;
  using GenericThread::proxyPassword;
  using GenericThread::proxyUser;
  using GenericThread::ReplaceSockets;
  using GenericThread::serverAddress;
  using GenericThread::settings;
  using GenericThread::stream;
  using GenericThread::useProxy;

  int32_t Run() override { return body ? body(*this) : 0; }

  // Runs as the wait begins, standing in for the balancing pass; the wait itself is the real one.
  void WaitForSpeedQuantum() override {
    ++speedWaits;
    if (onSpeedWait) onSpeedWait(*this);
    GenericThread::WaitForSpeedQuantum();
  }

  std::function<int32_t(ScriptedWorker&)> body;
  std::function<void(ScriptedWorker&)> onSpeedWait;
  int speedWaits = 0;
};

struct LogEvent {
  int32_t code;
  std::string text;
  bool operator==(const LogEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LogEvent& event) {
  return out << "{" << event.code << ", \"" << event.text << "\"}";
}

// A running job for one server; workers made by MakeWorker read the engine settings of that moment.
class WorkerBench {
 public:
  explicit WorkerBench(const std::string& server, uint8_t protocol = 1) {
    DownloadEntity parameters;
    parameters.server = server;
    parameters.protocol = protocol;
    job = std::make_unique<StandInJob>(7, speedEvent, handler, parameters);
    job->StoreState(Manager::JOB_RUNNING);
    ON_CALL(handler, OnProtocolLogMsg)
        .WillByDefault([this](uint32_t, int32_t, int32_t code, std::string_view text, int32_t) {
          std::lock_guard guard(lock);
          log.push_back({code, std::string(text)});
        });
  }
  ~WorkerBench() {
    EngineSettings::Instance()->Update([this](EngineSettingsValues& values) { values = *saved; });
  }

  static void Configure(const std::function<void(EngineSettingsValues&)>& edit) {
    EngineSettings::Instance()->Update(edit);
  }

  std::shared_ptr<ScriptedWorker> MakeWorker(Threads::WorkerHost* manager = nullptr) {
    auto worker = std::make_shared<ScriptedWorker>(*job, manager);
    job->AddThread(worker);
    return worker;
  }

  std::vector<LogEvent> Log() {
    std::lock_guard guard(lock);
    return log;
  }

  const std::shared_ptr<const EngineSettingsValues> saved = EngineSettings::Instance()->Snapshot();
  ACE_Manual_Event_T<ACE_Monotonic_Time_Policy> speedEvent;
  testing::NiceMock<MockEventHandler> handler;
  std::unique_ptr<StandInJob> job;

 private:
  std::mutex lock;
  std::vector<LogEvent> log;
};

}  // namespace TestSupport
