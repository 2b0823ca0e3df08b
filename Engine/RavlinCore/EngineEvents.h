#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "RavlinCore/EngineEventNames.h"
#include "RavlinCore/EventHandler.h"

namespace EventsHandling {

// The application-facing form of an engine event: a name and its user info, keys in a fixed order
// (EngineEventNames.h lists every name with its keys).
struct EngineEntry;
using EngineDictionary = std::vector<EngineEntry>;
using EngineArray = std::vector<EngineDictionary>;
using EngineDate = std::chrono::system_clock::time_point;
// Texts are UTF-8. "uuid" is a uint32_t; "long" and "int64" values are int64_t.
using EngineValue = std::variant<int32_t, uint32_t, int64_t, bool, std::string, EngineArray, EngineDate>;

struct EngineEntry {
  std::string key;
  EngineValue value;

  friend bool operator==(const EngineEntry&, const EngineEntry&) = default;
};

struct EngineEvent {
  std::string name;
  EngineDictionary info;  // empty for "OnTerminationCompliteNotification"

  // The value of `key`, or null when the event does not carry it.
  const EngineValue* Find(std::string_view key) const;

  friend bool operator==(const EngineEvent&, const EngineEvent&) = default;
};

// Receives each event synchronously on the engine thread that produced it, possibly while the thread
// manager holds its lock: it must only hand the event on (e.g. queue it for the main thread) and must
// never call back into the engine.
using EngineEventSink = std::function<void(EngineEvent&&)>;

// The application's handler: turns every engine call into a named EngineEvent for the sink. Keeps no
// state of its own, so it can be called from any number of threads at once (if the sink can).
// Texts are decoded from the engine's raw bytes; a text that cannot be decoded ends the user info
// before its key, so that key and every later one are absent.
class UiHandlerFactory : public AbstractHandlerFactory {
 public:
  explicit UiHandlerFactory(EngineEventSink sink);

  void OnJobAdded(uint32_t job, int32_t state) override;
  void OnJobDeleted(uint32_t job, bool status) override;
  void OnJobStopped(uint32_t job, bool status) override;
  void OnJobNoChange(uint32_t job) override;
  void OnJobNeedResume(uint32_t job, bool status) override;
  void OnJobResumed(uint32_t job, bool status) override;
  void OnJobCompleted(uint32_t job, const JobCompletionInfo& info) override;
  void OnThreadSuccess(uint32_t job, int32_t worker, bool succeeded) override;
  void OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded,
                           const std::vector<ThreadProgressEntry>& progress,
                           const std::vector<DownloadNode>& map, int64_t speed) override;
  void OnRemoteDateKnown(uint32_t job, const struct tm& date) override;
  void OnRemoteValidatorKnown(uint32_t job, std::string_view validator) override;
  void OnDownloadupStateUpdated(uint32_t job, bool state) override;
  void OnStateContentTypeUpdated(uint32_t job, std::string_view contentType) override;
  void OnProtocolSizeKnew(uint32_t job, int64_t size) override;
  void OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t code, std::string_view text,
                        int32_t response) override;
  void OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t internalerr) override;
  void OnStartParentThread(uint32_t job) override;
  void OnStartResumedThread(uint32_t job) override;
  void OnStartChildThread(uint32_t job, int32_t worker) override;
  void OnSvcManagerException(std::string_view text, int32_t code) override;
  void OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) override;
  void OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) override;
  void OnUpdateFtpFolderList(uint32_t job, const std::vector<FtpFolderEntry>& entries) override;
  void OnGetRedirectUrl(uint32_t job, std::string_view url, bool notify) override;
  void OnContentDsposition(uint32_t job, int32_t dispositionType, int32_t paramType,
                           std::string_view param) override;
  bool RequestCredentials(uint32_t job, std::string& user, std::string& password) override;
  void OnTerminationComplite() override;
  bool IsThreadCreationLimited(uint32_t job, int32_t workerCount) override;
  void OnThreadCreateLimitatio(uint32_t job) override;
  void OnRunFailed(uint32_t job, const FailedRun& run) override;

 private:
  void Post(std::string_view name, EngineDictionary info) const;

  EngineEventSink sink_;
};

std::unique_ptr<AbstractHandlerFactory> CreateUiHandlerFactory(EngineEventSink sink);

}  // namespace EventsHandling
