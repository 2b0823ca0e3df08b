#include "RavlinCore/EngineEvents.h"

#include <optional>
#include <utility>

#include "RavlinCore/FtpListingDate.h"
#include "RavlinCore/TextDecoding.h"

namespace EventsHandling {
namespace {

// Builds user info in key order; the first value that is missing ends it.
class InfoBuilder {
 public:
  InfoBuilder& Add(const char* key, EngineValue value) {
    if (!stopped_) info_.push_back({key, std::move(value)});
    return *this;
  }
  template <typename T>
  InfoBuilder& Add(const char* key, std::optional<T> value) {
    if (!value) stopped_ = true;
    return value ? Add(key, EngineValue(std::move(*value))) : *this;
  }
  EngineDictionary Take() { return std::move(info_); }

 private:
  EngineDictionary info_;
  bool stopped_ = false;
};

// Content types come without a declared encoding: UTF-8 when they are, else one byte per character.
std::string DecodeContentType(std::string_view bytes) {
  auto text = DecodeUtf8(bytes);
  return text ? std::move(*text) : DecodeLatin1(bytes);
}

// FTP servers send names in UTF-8 today; older Russian servers in Windows-1251.
std::optional<std::string> DecodeFtpFileName(std::string_view bytes) {
  auto text = DecodeUtf8(bytes);
  return text ? text : DecodeCp1251(bytes);
}

EngineEvent JobEvent(const char* name, uint32_t job) { return {name, {{"uuid", job}}}; }

EngineEvent JobStatusEvent(const char* name, uint32_t job, bool status) {
  EngineEvent event = JobEvent(name, job);
  event.info.push_back({"status", status});
  return event;
}

}  // namespace

const EngineValue* EngineEvent::Find(std::string_view key) const {
  for (const EngineEntry& entry : info) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

UiHandlerFactory::UiHandlerFactory(EngineEventSink sink) : sink_(std::move(sink)) {}

void UiHandlerFactory::Post(EngineEvent&& event) const { sink_(std::move(event)); }

void UiHandlerFactory::OnJobAdded(uint32_t job, int32_t state) {
  EngineEvent event = JobEvent("JobAddedNotification", job);
  event.info.push_back({"state", state});
  Post(std::move(event));
}

void UiHandlerFactory::OnJobDeleted(uint32_t job, bool status) {
  Post(JobStatusEvent("JobDeletedNotification", job, status));
}

void UiHandlerFactory::OnJobStopped(uint32_t job, bool status) {
  Post(JobStatusEvent("JobStoppedNotification", job, status));
}

void UiHandlerFactory::OnJobNoChange(uint32_t) {}

void UiHandlerFactory::OnJobNeedResume(uint32_t job, bool status) {
  Post(JobStatusEvent("JobNeedResumeNotification", job, status));
}

void UiHandlerFactory::OnJobResumed(uint32_t job, bool status) {
  Post(JobStatusEvent("JobResumedNotification", job, status));
}

void UiHandlerFactory::OnJobCompleted(uint32_t job, const JobCompletionInfo& info) {
  EngineEvent event = JobEvent("JobCompletedNotification", job);
  event.info.push_back({"seconds", info.seconds});
  event.info.push_back({"filesize", info.filesize});
  event.info.push_back({"actuallyloaded", info.actuallyloaded});
  Post(std::move(event));
}

void UiHandlerFactory::OnThreadSuccess(uint32_t job, int32_t worker, bool) {
  EngineEvent event = JobEvent("ThreadSuccessNotification", job);
  event.info.push_back({"order", worker});
  Post(std::move(event));
}

void UiHandlerFactory::OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded,
                                           const std::vector<ThreadProgressEntry>& progress,
                                           const std::vector<DownloadNode>& map, int64_t speed) {
  EngineArray workers;
  workers.reserve(progress.size());
  for (const ThreadProgressEntry& entry : progress) {
    workers.push_back({{"order", entry.order},
                       {"size_per_loop", entry.size_per_loop},
                       {"rest_distance", entry.rest_distance}});
  }
  EngineArray segments;
  segments.reserve(map.size());
  for (const DownloadNode& node : map) segments.push_back({{"length", node.length}, {"start", node.start}});

  EngineEvent event = JobEvent("UpdateJobProgressNotification", job);
  event.info.push_back({"loaded", loaded});
  event.info.push_back({"speed", speed});
  event.info.push_back({"prgvect", std::move(workers)});
  event.info.push_back({"map", std::move(segments)});
  event.info.push_back({"rest_size", rest});
  Post(std::move(event));
}

void UiHandlerFactory::OnRemoteDateKnown(uint32_t, const struct tm&) {}

void UiHandlerFactory::OnRemoteValidatorKnown(uint32_t job, std::string_view validator) {
  InfoBuilder info;
  info.Add("uuid", job).Add("validator", DecodeUtf8(validator));
  Post({"RemoteValidatorKnownNotification", info.Take()});
}

void UiHandlerFactory::OnDownloadupStateUpdated(uint32_t job, bool state) {
  EngineEvent event = JobEvent("DownloadupStateUpdatedHandler", job);
  event.info.push_back({"state", state});
  Post(std::move(event));
}

void UiHandlerFactory::OnStateContentTypeUpdated(uint32_t job, std::string_view contentType) {
  EngineEvent event = JobEvent("StateContentTypeUpdatedNotification", job);
  event.info.push_back({"contentType", DecodeContentType(contentType)});
  Post(std::move(event));
}

void UiHandlerFactory::OnProtocolSizeKnew(uint32_t job, int64_t size) {
  EngineEvent event = JobEvent("ProtocolSizeKnewNotification", job);
  event.info.push_back({"FileSize", size});
  Post(std::move(event));
}

void UiHandlerFactory::OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t code, std::string_view text,
                                        int32_t) {
  InfoBuilder info;
  info.Add("uuid", job)
      .Add("orderid", worker)
      .Add("type", code)
      .Add("success", true)
      .Add("msg", DecodeUtf8(text))
      .Add("response", code);
  Post({"ProtocolLogMsgNotification", info.Take()});
}

void UiHandlerFactory::OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t internalerr) {
  EngineEvent event = JobEvent("SpawnThreadFailNotification", job);
  event.info.push_back({"threadtype", threadtype});
  event.info.push_back({"internalerr", internalerr});
  Post(std::move(event));
}

void UiHandlerFactory::OnStartParentThread(uint32_t job) { Post(JobEvent("StartParentThreadNotification", job)); }

void UiHandlerFactory::OnStartResumedThread(uint32_t job) {
  Post(JobEvent("StartResumedThreadNotification", job));
}

void UiHandlerFactory::OnStartChildThread(uint32_t job, int32_t worker) {
  EngineEvent event = JobEvent("StartChildThreadNotification", job);
  event.info.push_back({"orderid", worker});
  Post(std::move(event));
}

void UiHandlerFactory::OnSvcManagerException(std::string_view text, int32_t code) {
  InfoBuilder info;
  info.Add("what", code).Add("where", DecodeUtf8(text));
  Post({"SvcManagerExceptionNotification", info.Take()});
}

void UiHandlerFactory::OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) {
  EngineEvent event = JobEvent("ThreadCriticalErrorNotification", job);
  event.info.push_back({"order", worker});
  event.info.push_back({"status", status});
  event.info.push_back({"errcode", errcode});
  Post(std::move(event));
}

void UiHandlerFactory::OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) {
  EngineEvent event = JobEvent("ThreadResumableErrorNotification", job);
  event.info.push_back({"order", worker});
  event.info.push_back({"status", status});
  Post(std::move(event));
}

void UiHandlerFactory::OnUpdateFtpFolderList(uint32_t job, const std::vector<FtpFolderEntry>& entries) {
  const auto now = std::chrono::system_clock::now();
  EngineArray files;
  files.reserve(entries.size());
  for (const FtpFolderEntry& entry : entries) {
    InfoBuilder file;
    file.Add("filename", DecodeFtpFileName(entry.name))
        .Add("size", entry.size)
        .Add("date", ParseFtpListingDate(entry.date, now));
    files.push_back(file.Take());
  }
  EngineEvent event = JobEvent("UpdateFtpFolderListNotification", job);
  event.info.push_back({"fileList", std::move(files)});
  Post(std::move(event));
}

void UiHandlerFactory::OnGetRedirectUrl(uint32_t job, std::string_view url, bool notify) {
  if (!notify) return;
  InfoBuilder info;
  info.Add("uuid", job).Add("newlocation", DecodeNonLossyAscii(url));
  Post({"GetRedirectUrlNotification", info.Take()});
}

void UiHandlerFactory::OnContentDsposition(uint32_t job, int32_t dispositionType, int32_t paramType,
                                           std::string_view param) {
  InfoBuilder info;
  info.Add("uuid", job)
      .Add("disposition_type", dispositionType)
      .Add("disposition_param_type", paramType)
      .Add("param", DecodeUtf8(param));
  Post({"ContentDspositionNotification", info.Take()});
}

bool UiHandlerFactory::RequestCredentials(uint32_t, std::string&, std::string&) { return false; }

void UiHandlerFactory::OnTerminationComplite() { Post({"OnTerminationCompliteNotification", {}}); }

bool UiHandlerFactory::IsThreadCreationLimited(uint32_t, int32_t) { return false; }

void UiHandlerFactory::OnThreadCreateLimitatio(uint32_t job) {
  Post(JobEvent("OnThreadCreateLimitatioNotification", job));
}

std::unique_ptr<AbstractHandlerFactory> CreateUiHandlerFactory(EngineEventSink sink) {
  return std::make_unique<UiHandlerFactory>(std::move(sink));
}

}  // namespace EventsHandling
