#include "FetchJob.h"

#include <unistd.h>

#include <algorithm>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

  // A map continues the partial file only when its ranges lie inside it and add up to no more than
  // it holds; anything else starts over.
  std::error_code error;
  const auto partSize = static_cast<int64_t>(fs::file_size(partPath, error));
  const auto map = ReadSegmentMap(mapPath);
  bool fits = !error && partSize > 0 && map && !map->empty();
  int64_t missing = 0;
  if (fits) {
    for (const DownloadNode& node : *map) {
      fits = fits && node.length <= partSize - missing && node.start <= partSize - node.length;
      if (fits) missing += node.length;
    }
  }
  if (fits) {
    parameters.downloadMap = *map;
    parameters.fileSize = partSize;
    size = partSize;
    resumedFrom = loaded = partSize - missing;
    mapWritten = true;
  } else {
    // Before the engine starts the file again from 0, so a kill cannot leave an old map beside it.
    fs::remove(mapPath, error);
  }
  return true;
}

void FetchJob::Handle(const EngineEvent& event, Manager::ThreadManager& manager) {
  if (Finished()) return;
  const std::string& name = event.name;
  const auto jobId = ValueOf<uint32_t>(event, "uuid");
  if (name == "StartParentThreadNotification" || name == "StartChildThreadNotification") {
    if (!started) started = std::chrono::steady_clock::now();
    peakConnections = std::max(peakConnections, ++connections);
  } else if (name == "ThreadSuccessNotification") {
    connections = std::max(0, connections - 1);
  } else if (name == "ProtocolSizeKnewNotification") {
    // Only a first worker that starts the file from 0 reports the size: an earlier run's map is void.
    size = ValueOf<int64_t>(event, "FileSize");
    std::error_code error;
    if (mapWritten) fs::remove(mapPath, error);
    mapWritten = false;
    resumedFrom = 0;
  } else if (name == "UpdateJobProgressNotification") {
    OnProgress(event);
  } else if (name == "ProtocolLogMsgNotification") {
    OnLogMessage(event);
  } else if (name == "GetRedirectUrlNotification") {
    // The worker waits for the cookies of the new location; this driver has none.
    manager.SetRedirectCookies(jobId, {});
  } else if (name == "JobCompletedNotification") {
    Complete(ValueOf<int64_t>(event, "actuallyloaded"));
  } else if (name == "ThreadCriticalErrorNotification") {
    const auto status = ValueOf<int32_t>(event, "status");
    if (status == Exceptions::STATUS_RESUMING_FILES_MISMATCH || status == Exceptions::STATUS_CONTENT_TYPE_MISMATCH ||
        status == Exceptions::STATUS_DOWNLOADUP_NO) {
      // The partial file no longer matches the server's: the next run starts over.
      std::error_code error;
      fs::remove(mapPath, error);
      mapWritten = false;
    }
    Fail(DescribeFailure(status, ValueOf<int32_t>(event, "errcode"), context));
  } else if (name == "SpawnThreadFailNotification" && ValueOf<int32_t>(event, "threadtype") == 1) {
    Fail("the engine could not start a connection thread");
  } else if (name == "JobStoppedNotification") {
    End(State::Stopped, stopRequested ? "" : "stopped by the engine");
  }
}

void FetchJob::OnProgress(const EngineEvent& event) {
  loaded = ValueOf<int64_t>(event, "loaded");
  const auto workers = ValueOf<EngineArray>(event, "prgvect");
  bytesPerSecond = 0;
  for (const EngineDictionary& worker : workers) bytesPerSecond += Int64Of(worker, "size_per_loop");
  // -1: the job cannot be continued from ranges (no size, or chunked), so a map would be of no use.
  if (ValueOf<int64_t>(event, "rest_size", -1) < 0 || size <= 0) return;
  // The first worker sizes the file just after it learns the size; a map is only good once it has.
  std::error_code error;
  if (static_cast<int64_t>(fs::file_size(partPath, error)) != size || error) return;
  std::vector<DownloadNode> map;
  for (const EngineDictionary& entry : ValueOf<EngineArray>(event, "map")) {
    map.push_back({Int64Of(entry, "start"), Int64Of(entry, "length")});
  }
  if (WriteSegmentMap(mapPath, map)) mapWritten = true;
}

void FetchJob::OnLogMessage(const EngineEvent& event) {
  const auto text = ValueOf<std::string>(event, "msg");
  switch (ValueOf<int32_t>(event, "type")) {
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
