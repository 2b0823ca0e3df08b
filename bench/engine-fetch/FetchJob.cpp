#include "FetchJob.h"

#include <unistd.h>

#include <algorithm>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/ThreadManager.h"
#include "RavlinCore/UrlParser.h"
#include "SegmentMapFile.h"

namespace fs = std::filesystem;
using EventsHandling::EngineArray;
using EventsHandling::EngineDictionary;
using EventsHandling::EngineEvent;
namespace Key = EventsHandling::Key;

namespace {

template <typename T>
T ValueOf(const EngineEvent& event, std::string_view key, T fallback = {}) {
  const EventsHandling::EngineValue* value = event.Find(key);
  const T* typed = value ? std::get_if<T>(value) : nullptr;
  return typed ? *typed : fallback;
}

int64_t Int64Of(const EngineDictionary& entry, std::string_view key) {
  for (const auto& [name, value] : entry) {
    if (name == key) {
      if (const auto* number = std::get_if<int64_t>(&value)) return *number;
    }
  }
  return 0;
}

// The text with control characters shown as '?', for the terminal.
std::string Printable(std::string text) {
  std::replace_if(text.begin(), text.end(), [](unsigned char c) { return c < ' ' || c == 0x7f; }, '?');
  return text;
}

std::string FirstLine(const std::string& text) { return boost::algorithm::trim_copy(text.substr(0, text.find('\n'))); }

// Why a URL cannot become a job, or empty when it can.
std::string CheckUrl(const std::string& url, DownloadEntity& parameters) {
  // They would end up in request lines and headers.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; })) {
    return "spaces and control characters must be percent-encoded";
  }
  const auto hostStart = url.find("://");
  const std::string authority = hostStart == std::string::npos ? "" : url.substr(hostStart + 3, url.find('/', hostStart + 3) - hostStart - 3);
  // The URL parser takes no IPv6 literals.
  if (authority.find('[') != std::string::npos) return "IPv6 addresses in URLs are not supported";
  try {
    if (!UrlParser::Parse(url, parameters, false)) return "only http://, https:// and ftp:// URLs are fetched";
  } catch (const std::exception&) {
    return "the port is not a number from 1 to 65535";
  }
  if (parameters.port == 0) return "the port is not a number from 1 to 65535";
  if (parameters.server.empty()) return "no host";
  return {};
}

}  // namespace

FetchJob::FetchJob(std::string url, std::string path, std::optional<UrlCredentials> credentials)
    : url(boost::algorithm::trim_copy(url)),
      path(path),
      partPath(path + ".part"),
      mapPath(path + ".map"),
      credentials(std::move(credentials)) {}

bool FetchJob::Prepare(const FetchOptions& options, const EngineSettingsValues& settings) {
  if (const std::string problem = CheckUrl(url, parameters); !problem.empty()) {
    Fail("bad URL " + Printable(url) + ": " + problem);
    return false;
  }
  context.server = parameters.server + ":" + std::to_string(parameters.port);
  const std::string folder = fs::path(path).parent_path().string();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    Fail("cannot write to folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  if (const std::string problem = partLock.Acquire(partPath); !problem.empty()) {
    Fail(problem);
    return false;
  }
  if (credentials && credentials->password) {
    // As the application takes them: a password turns authorization on; a user name alone does not.
    parameters.useAuthorization = true;
    parameters.user = credentials->user;
    parameters.password = *credentials->password;
  } else if (parameters.protocol == PROTOCOL_FTP) {
    parameters.user = "anonymous";
    parameters.password = settings.anonymousPassword;
  }
  parameters.targetPath = partPath;
  if (options.connections) parameters.threadsCount = *options.connections;
  parameters.downloadLimit = options.limit;

  // A map continues the partial file only when its ranges can describe the file; anything else starts
  // over.
  std::error_code error;
  const auto partSize = static_cast<int64_t>(fs::file_size(partPath, error));
  std::string problem;
  const auto map = error ? std::nullopt : ReadSegmentMap(mapPath, problem);
  if (!problem.empty()) {
    std::fprintf(stderr, "engine-fetch: %s dropped (%s): the download starts again\n", Printable(mapPath).c_str(),
                 problem.c_str());
  }
  if (map && !map->ranges.empty() && partSize > 0) {
    int64_t missing = 0;
    for (const DownloadNode& node : map->ranges) missing += node.length;
    parameters.downloadMap = map->ranges;
    parameters.validator = validator = map->validator;
    parameters.fileSize = map->fileSize;
    size = map->fileSize;
    resumedFrom = loaded = map->fileSize - missing;
    mapWritten = true;
  } else {
    // Before the engine starts the file again from 0, so a kill cannot leave an old map beside it.
    fs::remove(mapPath, error);
  }
  return true;
}

void FetchJob::Handle(const EngineEvent& event, Manager::ThreadManager& manager) {
  using Handler = void (FetchJob::*)(const EngineEvent&, Manager::ThreadManager&);
  static const std::unordered_map<std::string_view, Handler> handlers = {
      {EventsHandling::StartParentThreadNotification, &FetchJob::OnWorkerStarted},
      {EventsHandling::StartChildThreadNotification, &FetchJob::OnWorkerStarted},
      {EventsHandling::ThreadSuccessNotification, &FetchJob::OnWorkerEnded},
      {EventsHandling::ProtocolSizeKnewNotification, &FetchJob::OnSizeKnown},
      {EventsHandling::UpdateJobProgressNotification, &FetchJob::OnProgress},
      {EventsHandling::ProtocolLogMsgNotification, &FetchJob::OnLogMessage},
      {EventsHandling::RemoteValidatorKnownNotification, &FetchJob::OnValidatorKnown},
      {EventsHandling::GetRedirectUrlNotification, &FetchJob::OnRedirect},
      {EventsHandling::UpdateFtpFolderListNotification, &FetchJob::OnFolderList},
      {EventsHandling::JobCompletedNotification, &FetchJob::OnCompleted},
      {EventsHandling::ThreadCriticalErrorNotification, &FetchJob::OnCriticalError},
      {EventsHandling::JobRunFailedNotification, &FetchJob::OnRunFailed},
      {EventsHandling::SpawnThreadFailNotification, &FetchJob::OnSpawnFailed},
      {EventsHandling::JobStoppedNotification, &FetchJob::OnStopped},
  };
  if (Finished()) return;
  const auto handler = handlers.find(event.name);
  if (handler != handlers.end()) (this->*handler->second)(event, manager);
}

void FetchJob::OnWorkerStarted(const EngineEvent&, Manager::ThreadManager&) {
  if (!started) started = std::chrono::steady_clock::now();
  peakConnections = std::max(peakConnections, ++connections);
}

void FetchJob::OnWorkerEnded(const EngineEvent&, Manager::ThreadManager&) {
  connections = std::max(0, connections - 1);
}

void FetchJob::OnSizeKnown(const EngineEvent& event, Manager::ThreadManager&) {
  // Only a first worker that starts the file from 0 reports the size: an earlier run's map is void.
  size = ValueOf<int64_t>(event, Key::FileSize);
  std::error_code error;
  if (mapWritten) fs::remove(mapPath, error);
  mapWritten = false;
  resumedFrom = 0;
}

void FetchJob::OnProgress(const EngineEvent& event, Manager::ThreadManager&) {
  loaded = ValueOf<int64_t>(event, Key::loaded);
  const auto workers = ValueOf<EngineArray>(event, Key::prgvect);
  bytesPerSecond = 0;
  for (const EngineDictionary& worker : workers) bytesPerSecond += Int64Of(worker, Key::size_per_loop);
  // -1: the job cannot be continued from ranges (no size, or chunked), so a map would be of no use.
  // The engine reports a run's last progress before its end, whatever the end, so the map kept here
  // holds everything that arrived.
  if (ValueOf<int64_t>(event, Key::rest_size, -1) < 0 || size <= 0) return;
  SegmentMap map{{}, size, validator};
  for (const EngineDictionary& entry : ValueOf<EngineArray>(event, Key::map)) {
    map.ranges.push_back({Int64Of(entry, Key::start), Int64Of(entry, Key::length)});
  }
  if (WriteSegmentMap(mapPath, map)) mapWritten = true;
}

void FetchJob::OnValidatorKnown(const EngineEvent& event, Manager::ThreadManager&) {
  validator = ValueOf<std::string>(event, Key::validator);
}

void FetchJob::OnRedirect(const EngineEvent& event, Manager::ThreadManager& manager) {
  redirectedTo = ValueOf<std::string>(event, Key::newlocation);
  // The worker waits for the cookies of the new location; this driver has none.
  manager.SetRedirectCookies(ValueOf<uint32_t>(event, Key::uuid), {});
}

void FetchJob::OnFolderList(const EngineEvent& event, Manager::ThreadManager&) {
  // The engine then completes the job, but there is no file to keep.
  const size_t entries = ValueOf<EngineArray>(event, Key::fileList).size();
  Fail("the URL names an FTP folder (" + std::to_string(entries) + " entries), not a file");
}

void FetchJob::OnCompleted(const EngineEvent& event, Manager::ThreadManager&) {
  Complete(ValueOf<int64_t>(event, Key::actuallyloaded));
}

void FetchJob::OnCriticalError(const EngineEvent& event, Manager::ThreadManager&) {
  const auto status = ValueOf<int32_t>(event, Key::status);
  if (status == Exceptions::STATUS_RESUMING_FILES_MISMATCH || status == Exceptions::STATUS_CONTENT_TYPE_MISMATCH ||
      status == Exceptions::STATUS_DOWNLOADUP_NO) {
    // The partial file no longer matches the server's: the next run starts over.
    std::error_code error;
    fs::remove(mapPath, error);
    mapWritten = false;
  }
  Fail(DescribeFailure(status, ValueOf<int32_t>(event, Key::errcode), context));
}

void FetchJob::OnRunFailed(const EngineEvent& event, Manager::ThreadManager& manager) {
  // A run that failed before it got anywhere comes as one event: its worker, its lines, its error.
  OnWorkerStarted(event, manager);
  const EventsHandling::EngineValue* lines = event.Find(Key::lines);
  if (const auto* each = lines ? std::get_if<EventsHandling::EngineArray>(lines) : nullptr) {
    for (const EngineDictionary& line : *each)
      OnLogMessage(EngineEvent{std::string(EventsHandling::ProtocolLogMsgNotification), line}, manager);
  }
  OnWorkerEnded(event, manager);
  if (ValueOf<bool>(event, Key::critical)) OnCriticalError(event, manager);
  if (ValueOf<bool>(event, Key::stopped)) OnStopped(event, manager);
}

void FetchJob::OnSpawnFailed(const EngineEvent& event, Manager::ThreadManager&) {
  // A child that cannot start leaves the job to the workers it has.
  if (ValueOf<int32_t>(event, Key::threadtype) == 1) Fail("the engine could not start a connection thread");
}

void FetchJob::OnStopped(const EngineEvent&, Manager::ThreadManager&) {
  if (stopRequested) {
    End(State::Stopped, "");
  } else {
    // Unasked, the engine stops a job that a redirect took to FTP when no login is given for it there.
    Fail(DescribeEngineStop(Printable(redirectedTo)));
  }
}

void FetchJob::OnLogMessage(const EngineEvent& event, Manager::ThreadManager&) {
  const auto text = ValueOf<std::string>(event, Key::msg);
  switch (ValueOf<int32_t>(event, Key::type)) {
    case EventsHandling::JOBLOG_CONNECTING:
      context.server = text;
      break;
    case EventsHandling::JOBLOG_HTTP_OTHER_ANSWER:
      context.answerLine = FirstLine(text);
      break;
    case EventsHandling::JOBLOG_FTP_BAD_REPLY:
      if (!text.empty()) context.ftpReply = FirstLine(text);
      break;
    default:
      break;
  }
}

void FetchJob::Complete(int64_t actuallyLoaded) {
  // The engine counts twice what two connections fetched while a split was being agreed: the file's own
  // size is the better figure when it is known.
  loaded = size > 0 ? size : actuallyLoaded;
  std::error_code error;
  fs::rename(partPath, path, error);
  if (error) {
    Fail("downloaded, but cannot rename " + partPath + " to " + path + ": " + error.message());
    return;
  }
  fs::remove(mapPath, error);
  End(State::Completed, {});
}

void FetchJob::Fail(const std::string& why) { End(State::Failed, why); }

void FetchJob::End(State final, const std::string& why) {
  if (Finished()) return;
  state = final;
  reason = why;
  ended = std::chrono::steady_clock::now();
  if (final == State::Completed) return;
  std::error_code error;
  if (mapWritten) {
    reason += reason.empty() ? "run again to continue" : "; run again to continue";
  } else if (partLock.Held()) {
    // Without a map the partial file cannot be continued.
    fs::remove(partPath, error);
  }
}

double FetchJob::Seconds() const {
  return started ? std::chrono::duration<double>(ended - *started).count() : 0.0;
}

std::string FetchJob::Summary() const {
  static const char* const names[] = {"running", "completed", "failed", "stopped"};
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", Seconds());
  std::string line = Printable(path) + ": " + names[static_cast<int>(state)] + ", " + std::to_string(loaded - resumedFrom) +
                     " bytes, " + seconds + " s, " + std::to_string(peakConnections) +
                     (peakConnections == 1 ? " connection" : " connections");
  if (resumedFrom > 0) line += ", " + std::to_string(resumedFrom) + " bytes from an earlier run";
  if (!reason.empty()) line += ": " + reason;
  return line;
}
