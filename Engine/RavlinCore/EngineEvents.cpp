/*
 * Turns each engine callback into one named EngineEvent and hands it to the sink on the calling
 * thread. Nearly every callback works the same way: an InfoBuilder collects the user info in key
 * order, with raw bytes decoded on the way, and Post wraps the result with the event's name. Key
 * order matters here, because a value that cannot be produced cuts off itself and everything added
 * after it, so optional values belong late in a chain. Builders are local to a call and sink_ is
 * not changed after construction, so concurrent callbacks share nothing but the sink.
 */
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
  // Takes values that are certainly there. Once stopped_ is set it still accepts calls but drops
  // them, so a chain can be written without a check after each step.
  InfoBuilder& Add(std::string_view key, EngineValue value) {
    if (!stopped_) info_.push_back({std::string(key), std::move(value)});
    return *this;
  }
  // Chosen when a decoder returns an optional. An empty one sets stopped_, which is not reset: in
  // uuid, msg, response with msg undecodable, only uuid remains, even though response itself is
  // known.
  template <typename T>
  InfoBuilder& Add(std::string_view key, std::optional<T> value) {
    if (!value) stopped_ = true;
    return value ? Add(key, EngineValue(std::move(*value))) : *this;
  }
  // Moves the entries out, so it has to be the last call on a builder.
  EngineDictionary Take() { return std::move(info_); }

 private:
  EngineDictionary info_;
  bool stopped_ = false;
};

// Content types come without a declared encoding: UTF-8 when they are, else one byte per character.
std::string DecodeContentType(std::string_view bytes) {
  // The fallback gives a plain string and not an optional, so a content type cannot cut the user
  // info short.
  auto text = DecodeUtf8(bytes);
  return text ? std::move(*text) : DecodeLatin1(bytes);
}

// FTP servers send names in UTF-8 today; older Russian servers in Windows-1251.
std::optional<std::string> DecodeFtpFileName(std::string_view bytes) {
  // UTF-8 has to be tried first: its rules reject most Windows-1251 text, while Windows-1251 would
  // accept nearly any UTF-8 bytes and give garbled names. For example, "Файл" in Windows-1251 is
  // D4 E0 E9 EB; D4 opens a two-byte UTF-8 sequence, E0 cannot continue it, and so the second
  // decoder is used.
  auto text = DecodeUtf8(bytes);
  return text ? text : DecodeCp1251(bytes);
}

// A job's map of what is still missing, as the events carry it.
EngineArray MissingRanges(const std::vector<DownloadNode>& map) {
  // An empty map gives an empty array, which a receiver can tell from an absent key. A length of
  // -1, for a range with an unknown end, is passed on unchanged.
  EngineArray segments;
  segments.reserve(map.size());
  for (const DownloadNode& node : map) {
    segments.push_back(InfoBuilder().Add(Key::length, node.length).Add(Key::start, node.start).Take());
  }
  return segments;
}

}  // namespace

// Searches in order and returns the first match. The pointer leads into info, so it is valid only
// while the event lives and its info is not changed. Null can also mean that an earlier text
// failed to decode.
const EngineValue* EngineEvent::Find(std::string_view key) const {
  for (const EngineEntry& entry : info) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

// The sink must hold a callable, since calling an empty std::function throws
// std::bad_function_call. EngineFacade meets this by passing a forwarding function that looks up
// the application's current sink for each event.
UiHandlerFactory::UiHandlerFactory(EngineEventSink sink) : sink_(std::move(sink)) {}

// Copies the name and moves the info into the event, so the event owns all its data and the sink
// may queue it beyond this call. Returns only when the sink does, so a slow sink holds up the
// engine thread.
void UiHandlerFactory::Post(std::string_view name, EngineDictionary info) const {
  sink_({std::string(name), std::move(info)});
}

void UiHandlerFactory::OnJobAdded(uint32_t job, int32_t state) {
  Post(JobAddedNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::state, state).Take());
}

void UiHandlerFactory::OnJobDeleted(uint32_t job, bool status) {
  Post(JobDeletedNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::status, status).Take());
}

void UiHandlerFactory::OnJobStopped(uint32_t job, bool status) {
  Post(JobStoppedNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::status, status).Take());
}

// Has no event, so the application is not told of this call.
void UiHandlerFactory::OnJobNoChange(uint32_t) {}

void UiHandlerFactory::OnJobNeedResume(uint32_t job, bool status) {
  Post(JobNeedResumeNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::status, status).Take());
}

void UiHandlerFactory::OnJobResumed(uint32_t job, bool status) {
  Post(JobResumedNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::status, status).Take());
}

void UiHandlerFactory::OnJobCompleted(uint32_t job, const JobCompletionInfo& info) {
  Post(JobCompletedNotification, InfoBuilder()
                                     .Add(Key::uuid, job)
                                     .Add(Key::seconds, info.seconds)
                                     .Add(Key::filesize, info.filesize)
                                     .Add(Key::actuallyloaded, info.actuallyloaded)
                                     .Take());
}

// The success flag is left unnamed and is not passed on, so a receiver cannot read the outcome
// from this event.
void UiHandlerFactory::OnThreadSuccess(uint32_t job, int32_t worker, bool) {
  Post(ThreadSuccessNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::order, worker).Take());
}

// The arguments come in a different order from the keys: rest is the second argument but goes out
// last, as rest_size. Both lists are copied into the event, so the caller may change its own as
// soon as this returns.
void UiHandlerFactory::OnUpdateJobProgress(uint32_t job, int64_t rest, int64_t loaded,
                                           const std::vector<ThreadProgressEntry>& progress,
                                           const std::vector<DownloadNode>& map, int64_t speed) {
  EngineArray workers;
  workers.reserve(progress.size());
  for (const ThreadProgressEntry& entry : progress) {
    workers.push_back(InfoBuilder()
                          .Add(Key::order, entry.order)
                          .Add(Key::size_per_loop, entry.size_per_loop)
                          .Add(Key::rest_distance, entry.rest_distance)
                          .Take());
  }
  Post(UpdateJobProgressNotification, InfoBuilder()
                                          .Add(Key::uuid, job)
                                          .Add(Key::loaded, loaded)
                                          .Add(Key::speed, speed)
                                          .Add(Key::prgvect, std::move(workers))
                                          .Add(Key::map, MissingRanges(map))
                                          .Add(Key::rest_size, rest)
                                          .Take());
}

// No event carries the date; of the two facts about the remote file's version, only the validator
// below reaches the application.
void UiHandlerFactory::OnRemoteDateKnown(uint32_t, const struct tm&) {}

// A validator that is not valid UTF-8 leaves an event with uuid alone, which differs from an empty
// validator, where the key is present.
void UiHandlerFactory::OnRemoteValidatorKnown(uint32_t job, std::string_view validator) {
  Post(RemoteValidatorKnownNotification,
       InfoBuilder().Add(Key::uuid, job).Add(Key::validator, DecodeUtf8(validator)).Take());
}

void UiHandlerFactory::OnDownloadupStateUpdated(uint32_t job, bool state) {
  Post(DownloadupStateUpdatedHandler, InfoBuilder().Add(Key::uuid, job).Add(Key::state, state).Take());
}

void UiHandlerFactory::OnStateContentTypeUpdated(uint32_t job, std::string_view contentType) {
  Post(StateContentTypeUpdatedNotification,
       InfoBuilder().Add(Key::uuid, job).Add(Key::contentType, DecodeContentType(contentType)).Take());
}

void UiHandlerFactory::OnProtocolSizeKnew(uint32_t job, int64_t size) {
  Post(ProtocolSizeKnewNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::FileSize, size).Take());
}

// The engine's own response argument is ignored and code fills both type and response. As response
// follows msg, an undecodable text removes it too, but type comes earlier and still gives the same
// number.
void UiHandlerFactory::OnProtocolLogMsg(uint32_t job, int32_t worker, int32_t code, std::string_view text,
                                        int32_t) {
  Post(ProtocolLogMsgNotification, InfoBuilder()
                                       .Add(Key::uuid, job)
                                       .Add(Key::orderid, worker)
                                       .Add(Key::type, code)
                                       .Add(Key::success, true)
                                       .Add(Key::msg, DecodeUtf8(text))
                                       .Add(Key::response, code)
                                       .Take());
}

void UiHandlerFactory::OnSpawnThreadFail(uint32_t job, int32_t threadtype, int32_t internalerr) {
  Post(SpawnThreadFailNotification,
       InfoBuilder().Add(Key::uuid, job).Add(Key::threadtype, threadtype).Add(Key::internalerr, internalerr).Take());
}

void UiHandlerFactory::OnStartParentThread(uint32_t job) {
  Post(StartParentThreadNotification, InfoBuilder().Add(Key::uuid, job).Take());
}

void UiHandlerFactory::OnStartResumedThread(uint32_t job) {
  Post(StartResumedThreadNotification, InfoBuilder().Add(Key::uuid, job).Take());
}

void UiHandlerFactory::OnStartChildThread(uint32_t job, int32_t worker) {
  Post(StartChildThreadNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::orderid, worker).Take());
}

// The code goes in before the text, so it arrives even when the text cannot be decoded.
void UiHandlerFactory::OnSvcManagerException(std::string_view text, int32_t code) {
  Post(SvcManagerExceptionNotification, InfoBuilder().Add(Key::what, code).Add(Key::where, DecodeUtf8(text)).Take());
}

void UiHandlerFactory::OnThreadCriticalError(uint32_t job, int32_t worker, int32_t status, int32_t errcode) {
  Post(ThreadCriticalErrorNotification, InfoBuilder()
                                            .Add(Key::uuid, job)
                                            .Add(Key::order, worker)
                                            .Add(Key::status, status)
                                            .Add(Key::errcode, errcode)
                                            .Take());
}

void UiHandlerFactory::OnThreadResumableError(uint32_t job, int32_t worker, int32_t status) {
  Post(ThreadResumableErrorNotification,
       InfoBuilder().Add(Key::uuid, job).Add(Key::order, worker).Add(Key::status, status).Take());
}

void UiHandlerFactory::OnUpdateFtpFolderList(uint32_t job, const std::vector<FtpFolderEntry>& entries) {
  // Read once before the loop, so all entries of a listing have their dates worked out against the
  // same moment, however long the list is.
  const auto now = std::chrono::system_clock::now();
  EngineArray files;
  files.reserve(entries.size());
  for (const FtpFolderEntry& entry : entries) {
    // Each entry has its own builder, so a missing value shortens that entry and not the list. The
    // date is added last: should it be missing, name, size and folder flag are still there. A name
    // that no decoder accepts leaves an empty entry, which still counts in the list.
    files.push_back(InfoBuilder()
                        .Add(Key::filename, DecodeFtpFileName(entry.name))
                        .Add(Key::size, entry.size)
                        .Add(Key::isFolder, entry.isFolder)
                        .Add(Key::date, ParseFtpListingDate(entry.date, now))
                        .Take());
  }
  Post(UpdateFtpFolderListNotification, InfoBuilder().Add(Key::uuid, job).Add(Key::fileList, std::move(files)).Take());
}

void UiHandlerFactory::OnGetRedirectUrl(uint32_t job, std::string_view url, bool notify) {
  // Without notify the redirect is not announced at all, so the application gets no event to
  // answer with cookies.
  if (!notify) return;
  Post(GetRedirectUrlNotification,
       InfoBuilder().Add(Key::uuid, job).Add(Key::newlocation, DecodeNonLossyAscii(url)).Take());
}

void UiHandlerFactory::OnContentDsposition(uint32_t job, int32_t dispositionType, int32_t paramType,
                                           std::string_view param) {
  Post(ContentDspositionNotification, InfoBuilder()
                                          .Add(Key::uuid, job)
                                          .Add(Key::disposition_type, dispositionType)
                                          .Add(Key::disposition_param_type, paramType)
                                          .Add(Key::param, DecodeUtf8(param))
                                          .Take());
}

// Declines and leaves both strings as the caller passed them.
bool UiHandlerFactory::RequestCredentials(uint32_t, std::string&, std::string&) { return false; }

void UiHandlerFactory::OnTerminationComplite() { Post(OnTerminationCompliteNotification, {}); }

bool UiHandlerFactory::IsThreadCreationLimited(uint32_t, int32_t) { return false; }

void UiHandlerFactory::OnThreadCreateLimitatio(uint32_t job) {
  Post(OnThreadCreateLimitatioNotification, InfoBuilder().Add(Key::uuid, job).Take());
}

void UiHandlerFactory::OnRunFailed(uint32_t job, const FailedRun& run) {
  // The log lines get a builder each, so a text that cannot be decoded costs only its own msg; the
  // worker and type of that line remain.
  EngineArray lines;
  lines.reserve(run.lines.size());
  for (const FailedRun::Line& line : run.lines) {
    lines.push_back(InfoBuilder()
                        .Add(Key::orderid, line.worker)
                        .Add(Key::type, line.code)
                        .Add(Key::msg, DecodeUtf8(line.text))
                        .Take());
  }
  // The map comes last because it is the one value here that can be missing, and nothing after it
  // would survive. A run that ended without progress has loaded -1 and no map key; one that
  // reported 500 bytes and no open ranges has loaded 500 and an empty map.
  Post(JobRunFailedNotification,
       InfoBuilder()
           .Add(Key::uuid, job)
           .Add(Key::order, run.worker)
           .Add(Key::status, run.status)
           .Add(Key::errcode, run.errcode)
           .Add(Key::critical, run.critical)
           .Add(Key::stopped, run.stopped)
           .Add(Key::loaded, run.progress ? run.progress->loaded : int64_t(-1))
           .Add(Key::lines, std::move(lines))
           .Add(Key::map, run.progress ? std::optional(MissingRanges(run.progress->map)) : std::nullopt)
           .Take());
}

// The caller owns the handler. EngineFacade wraps it in a FailedRunFolder before giving it to the
// thread manager.
std::unique_ptr<AbstractHandlerFactory> CreateUiHandlerFactory(EngineEventSink sink) {
  return std::make_unique<UiHandlerFactory>(std::move(sink));
}

}  // namespace EventsHandling
