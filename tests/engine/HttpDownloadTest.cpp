// Whole downloads through the thread manager with the real HTTP workers, against loopback peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "RavlinCore/DefaultWorkerFactory.h"
#include "RavlinCore/EngineEvents.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/ThreadManager.h"
#include "RavlinCore/UrlParser.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace std::chrono_literals;
using EventsHandling::EngineArray;
using EventsHandling::EngineEvent;

// The job number the log's queries assume. Tests that run several jobs pass their own numbers,
// counted from 101 or 201.
constexpr uint32_t kHttpJob = 42;

// The events the application would receive, in order.
class EventLog {
 public:
  // Every new event wakes the waiters, and they search the whole list again from its start. An
  // event that came before the wait began is therefore found too.
  void Add(EngineEvent&& event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  // The first event of that name for the job that `holds` accepts (without it: the first of that name),
  // waiting a bounded time.
  std::optional<EngineEvent> WaitFor(const std::string& name, uint32_t job = kHttpJob,
                                     std::chrono::milliseconds timeout = 5s,
                                     const std::function<bool(const EngineEvent&)>& holds = {}) {
    // The condition is tested before any waiting, so a time-out of 0 ms is just a look at what has
    // arrived. When the time runs out the result is empty. The event is copied out because the
    // list may grow and move once the lock is released.
    std::unique_lock lock(mutex);
    std::optional<EngineEvent> found;
    changed.wait_for(lock, timeout, [&] {
      for (const EngineEvent& event : events) {
        if (event.name == name && Of(event, job) && (!holds || holds(event))) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // The job's first completion or critical error.
  std::optional<EngineEvent> WaitForEnd(uint32_t job = kHttpJob, std::chrono::milliseconds timeout = 30s) {
    // A resumable error doesn't count as an end, since the job goes on with a retry after it. The
    // 30 s are an upper bound that keeps a stuck job from hanging the test run.
    std::unique_lock lock(mutex);
    std::optional<EngineEvent> found;
    changed.wait_for(lock, timeout, [&] {
      for (const EngineEvent& event : events) {
        if ((event.name == "JobCompletedNotification" || event.name == "ThreadCriticalErrorNotification") &&
            Of(event, job)) {
          found = event;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<EngineEvent> Named(const std::string& name, uint32_t job = kHttpJob) {
    std::lock_guard lock(mutex);
    std::vector<EngineEvent> found;
    for (const EngineEvent& event : events) {
      if (event.name == name && Of(event, job)) found.push_back(event);
    }
    return found;
  }

 private:
  // An event without a "uuid" belongs to no job and is passed over. One that holds another type
  // than uint32_t would make std::get throw.
  static bool Of(const EngineEvent& event, uint32_t job) {
    const auto* uuid = event.Find("uuid");
    return uuid && std::get<uint32_t>(*uuid) == job;
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<EngineEvent> events;
};

// A missing key gives T's zero value, so an expected 0, false or empty array can't be told from an
// absent field. A key that holds another type throws instead.
template <class T>
T ValueOf(const EngineEvent& event, const std::string& key) {
  const auto* value = event.Find(key);
  return value ? std::get<T>(*value) : T{};
}

// Each test gets its own event log, scratch folder and running manager. The engine settings are
// shared by the whole process, so they are saved before the first change and put back at the end.
class HttpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = EngineSettings::Instance()->Snapshot();
    EngineSettings::Instance()->Update([](EngineSettingsValues& v) {
      v.retryDelaySeconds = 0;
      v.receiveTimeout = ACE_Time_Value(2);
      v.connectTimeout = ACE_Time_Value(2);
      // 128 KiB is a sixteenth of the 2 MiB file and an eighth of the 1 MiB file, the two whose
      // tests depend on a split being tried.
      v.minBytesPerNewThread = 128 * 1024;
    });
    Manager::ThreadManagerOptions options;
    options.tick = 50ms;
    manager = std::make_unique<Manager::ThreadManager>(factory, options);
    // The handler is in place before Open, so no event of the running manager can miss the log. It
    // captures the fixture and writes into its log, which must therefore outlive the manager.
    manager->SetEventHandler(EventsHandling::CreateUiHandlerFactory([this](EngineEvent&& e) { log.Add(std::move(e)); }));
    manager->Open();
  }

  void TearDown() override {
    // The manager goes first: its handler still writes to the log, and its workers should not meet
    // the restored settings halfway through.
    manager.reset();
    EngineSettings::Instance()->Update([this](EngineSettingsValues& v) { v = *saved; });
  }

  // Writes to the fixture's file.bin unless the test changes targetPath. Tests that resume a
  // download put their partial file under that same name beforehand.
  DownloadEntity Job(const std::string& url, uint8_t threads = 1) {
    DownloadEntity parameters;
    UrlParser::Parse(url, parameters, true);
    parameters.targetPath = target;
    parameters.threadsCount = threads;
    return parameters;
  }

  // The job's end: its completion or its critical error.
  EngineEvent End() {
    // After a time-out the caller gets an event with an empty name, so its check of the name fails
    // as well and the test stops there.
    if (auto event = log.WaitForEnd()) return *event;
    ADD_FAILURE() << "the job never ended";
    return {};
  }

  std::shared_ptr<const EngineSettingsValues> saved;
  // The factory the engine itself uses, with the worker families it registers.
  std::shared_ptr<Threads::ProtocolWorkerFactory> factory = Threads::DefaultWorkerFactory();
  EventLog log;
  std::unique_ptr<Manager::ThreadManager> manager;
  TempDir dir{"kavo-download"};
  // Built from dir, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string target = dir.pathOf("file.bin");
};

// The start of each ranged request in nginx's access log.
std::vector<int64_t> RangeStarts(const std::vector<std::string>& lines) {
  // Only the start is captured, so open and closed ranges match alike. A request without a range
  // is logged as range="-" and adds nothing, which lets callers count plain requests as lines
  // minus starts.
  static const std::regex ranged("range=\"bytes=([0-9]+)-\"");
  std::vector<int64_t> starts;
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, ranged)) starts.push_back(std::stoll(match[1]));
  }
  return starts;
}

// Two limits work together here: nginx's rate keeps each connection slow, and the job's own limit
// holds the download back until the split can be seen in a progress report. Only then is the job's
// limit lifted and the result compared by hash.
TEST_F(HttpDownloadTest, ThrottledFileIsSplitIntoRangesAndComesOutWhole) {
  NginxOptions options;
  options.limitRate = "1m";
  NginxPeer nginx(options);
  const std::string content = RandomBytes(2 * 1024 * 1024, 11);
  nginx.putFile("big.bin", content);

  // Held to a trickle until two further connections have their ranges: however slowly a busy machine starts
  // them, the first connection cannot fetch the file before them.
  DownloadEntity parameters = Job(nginx.httpUrl("/big.bin"), 4);
  parameters.downloadLimit = 64 * 1024;
  manager->AddJob(kHttpJob, parameters);
  // Three entries in the map stand for the first connection and the two further ones the test
  // waits for.
  const auto split = [](const EngineEvent& report) { return ValueOf<EngineArray>(report, "map").size() >= 3; };
  ASSERT_TRUE(log.WaitFor("UpdateJobProgressNotification", kHttpJob, 60s, split));
  manager->SetJobDownloadLimit(kHttpJob, 0);
  const EngineEvent end = End();
  ASSERT_EQ(end.name, "JobCompletedNotification");
  EXPECT_EQ(ValueOf<int64_t>(end, "filesize"), 2 * 1024 * 1024);
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));

  // nginx logs a request once its connection has ended, so the parent's line may come last.
  std::vector<std::string> lines;
  // Stops as soon as one line has no range, which is the first connection's request. With four
  // lines and three starts, 4 > 3 ends the loop; otherwise it gives up after 50 rounds of 100 ms.
  for (int wait = 0; wait < 50; ++wait) {
    lines = nginx.accessLog(3);
    if (lines.size() > RangeStarts(lines).size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(lines.size(), 1 + RangeStarts(lines).size());
  const std::vector<int64_t> starts = RangeStarts(lines);
  EXPECT_GE(starts.size(), 2u);
  // The set drops duplicates, so equal sizes prove that no two requests began at the same offset.
  EXPECT_EQ(std::set<int64_t>(starts.begin(), starts.end()).size(), starts.size());
  for (const int64_t start : starts) {
    // Offset 0 belongs to the first connection, whose request carries no range.
    EXPECT_GT(start, 0);
    EXPECT_LT(start, 2 * 1024 * 1024);
  }
  // A child that found nothing worth splitting asks for nothing.
  EXPECT_GE(log.Named("StartChildThreadNotification").size(), starts.size());
}

TEST_F(HttpDownloadTest, StoredJobChecksSizeAndTypeThenFetchesOnlyItsGaps) {
  NginxOptions options;
  options.limitRate = "200k";
  NginxPeer nginx(options);
  const std::string content = RandomBytes(1000000, 12);
  nginx.putFile("stored.bin", content);
  struct Case {
    const char* name;
    int64_t size;  // as stored
    std::string type;
    int32_t status;  // of the critical error; 0 for a completed job
  };
  // The stored values are compared with what the server reports: 1000000 bytes of
  // application/octet-stream. The second case is off by a single byte, the third has the right
  // size but another type.
  const Case cases[] = {
      {"unchanged file", 1000000, "application/octet-stream", 0},
      {"other size", 999999, "application/octet-stream", Exceptions::STATUS_RESUMING_FILES_MISMATCH},
      {"other type", 1000000, "application/zip", Exceptions::STATUS_CONTENT_TYPE_MISMATCH},
  };
  uint32_t id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    // All cases share one server and one access log, so the lines already there are counted first
    // and cut off later. The second case, for example, starts with the two requests of the first.
    const size_t served = nginx.accessLog().size();
    // The partial file: what was fetched before is kept as it is (marked here by "S").
    const std::string path = dir.writeFile(std::to_string(id) + ".bin", std::string(1000000, 'S'));
    DownloadEntity parameters = Job(nginx.httpUrl("/stored.bin"), 3);
    parameters.targetPath = path;
    parameters.fileSize = c.size;
    // Each entry is an offset and a length still to be fetched: bytes 100000 to 149999 and 600000
    // to 699999. Three connections are allowed, but there are just two gaps.
    parameters.downloadMap = {{100000, 50000}, {600000, 100000}};
    parameters.contentType = c.type;
    manager->AddJob(static_cast<int32_t>(id), parameters);
    const std::optional<EngineEvent> end = log.WaitForEnd(id);
    ASSERT_TRUE(end);

    // For a mismatch this stays all "S": the job must fail before it writes a single byte into the
    // partial file. For the unchanged file only the two gaps are replaced, so a write outside them
    // shows up too.
    std::string expected(1000000, 'S');
    if (c.status == 0) {
      EXPECT_EQ(end->name, "JobCompletedNotification");
      expected.replace(100000, 50000, content.substr(100000, 50000));
      expected.replace(600000, 100000, content.substr(600000, 100000));
    } else {
      EXPECT_EQ(end->name, "ThreadCriticalErrorNotification");
      EXPECT_EQ(ValueOf<int32_t>(*end, "status"), c.status);
    }
    EXPECT_EQ(ReadFileBytes(path), expected);
    // A range for each gap and nothing else: of a changed file, only the first gap is asked for.
    const size_t requests = c.status == 0 ? 2 : 1;
    std::vector<std::string> lines = nginx.accessLog(served + requests);
    ASSERT_EQ(lines.size(), served + requests);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(served));
    std::vector<int64_t> starts = RangeStarts(lines);
    // The two connections may be logged in either order.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (c.status == 0 ? std::vector<int64_t>{100000, 600000} : std::vector<int64_t>{100000}));
  }
}

TEST_F(HttpDownloadTest, ServerThatIgnoresRangesIsLeftToTheFirstConnection) {
  NginxOptions options;
  options.limitRate = "1m";
  // With max_ranges 0 nginx ignores the Range header and answers 200 with the whole file, which
  // the engine has to recognise as a refused split.
  options.extraConfig = "max_ranges 0;";
  NginxPeer nginx(options);
  const std::string content = RandomBytes(1024 * 1024, 13);
  nginx.putFile("whole.bin", content);

  // Held to a trickle until the split is refused, so that the first connection cannot fetch the file before a
  // second asks for its range.
  DownloadEntity parameters = Job(nginx.httpUrl("/whole.bin"), 4);
  parameters.downloadLimit = 64 * 1024;
  manager->AddJob(kHttpJob, parameters);
  // The refusal is reported as an event whose "state" is false; the same event with true is passed
  // over.
  const auto refusal = [](const EngineEvent& event) { return !ValueOf<bool>(event, "state"); };
  ASSERT_TRUE(log.WaitFor("DownloadupStateUpdatedHandler", kHttpJob, 60s, refusal));
  manager->SetJobDownloadLimit(kHttpJob, 0);
  const EngineEvent end = End();
  ASSERT_EQ(end.name, "JobCompletedNotification");
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));
  const std::vector<std::string> lines = nginx.accessLog(2);
  // One refused split, then no further connection.
  ASSERT_EQ(RangeStarts(lines).size(), 1u);
  // One plain request and one refused range. Four connections were allowed, so more lines would
  // mean that the engine kept asking after the refusal.
  ASSERT_EQ(lines.size(), 2u);
}

TEST_F(HttpDownloadTest, StoredJobWhoseServerNoLongerServesRangesStartsAgainFromZero) {
  const std::string content = RandomBytes(100000, 16);
  // Every connection gets the same full 200 answer, whether it asked for a range or not.
  ScriptedServer server([&](const std::string&, size_t) {
    return Script{Send("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\n\r\n" + content),
                  Close()};
  });
  dir.writeFile("file.bin", std::string(100000, 'S'));
  DownloadEntity parameters = Job("http://127.0.0.1:" + std::to_string(server.port()) + "/f.zip", 3);
  // The two gaps add up to 50000 bytes, so the stored job counts the other 50000 as already
  // loaded.
  parameters.fileSize = 100000;
  parameters.downloadMap = {{20000, 10000}, {60000, 40000}};
  parameters.contentType = "application/zip";
  manager->AddJob(kHttpJob, parameters);
  const EngineEvent end = End();
  ASSERT_EQ(end.name, "JobCompletedNotification");
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));
  // The count has to start again along with the file. Had the 50000 stored bytes been kept in it,
  // the full download would have ended at 150000.
  EXPECT_EQ(ValueOf<int64_t>(end, "actuallyloaded"), 100000);
  // A refused range for the first gap, then one retry that fetches everything.
  EXPECT_EQ(log.Named("ThreadResumableErrorNotification").size(), 1u);
  // Both exchanges must be over before the server's records are read.
  EXPECT_TRUE(server.waitForFinished(2));
  EXPECT_EQ(server.connectionCount(), 2u);
  // The range starts at the first gap and is left open, although that gap ends at 30000.
  EXPECT_NE(server.connection(0).received.find("\r\nRange: bytes=20000-\r\n"), std::string::npos);
}

TEST_F(HttpDownloadTest, StoredJobWhoseFileChangesUnderItStartsAgainFromZero) {
  const std::string before = RandomBytes(100000, 17);
  const std::string content = RandomBytes(100000, 18);
  // The first request still finds the version the partial file holds; the file changes right after it.
  ScriptedServer server([&](const std::string& request, size_t connection) {
    // Connections are numbered from 0, so just the first one sees version 1. Any later request, be
    // it for the second gap or a retry, meets version 2.
    const bool changed = connection > 0;
    const std::string tag = changed ? "\"v2\"" : "\"v1\"";
    const std::string& bytes = changed ? content : before;
    const std::string fields = "Content-Type: application/zip\r\nETag: " + tag + "\r\n";
    std::smatch match;
    const bool ranged = std::regex_search(request, match, std::regex("Range: bytes=([0-9]+)-"));
    // As servers do: without If-Range a part of whatever they have, with it a part only of that version.
    const bool partial = ranged && (request.find("If-Range:") == std::string::npos ||
                                    request.find("\r\nIf-Range: " + tag + "\r\n") != std::string::npos);
    // A request with If-Range "v1" gets its part on the first connection, but the whole new file
    // on later ones. Without If-Range it would get a part of version 2, and the file would end up
    // mixed; the hash below would show that.
    if (!partial) {
      return Script{Send("HTTP/1.1 200 OK\r\n" + fields + "Content-Length: 100000\r\n\r\n" + bytes), Close()};
    }
    const size_t from = std::stoul(match[1]);
    return Script{
        Send("HTTP/1.1 206 Partial\r\n" + fields + "Content-Range: bytes " + std::to_string(from) +
             "-99999/100000\r\nContent-Length: " + std::to_string(100000 - from) + "\r\n\r\n" + bytes.substr(from)),
        Close()};
  });
  // The partial file holds real version 1 bytes outside its gaps. Leftovers of the old version
  // would thus look plausible and are caught only by comparing the whole file.
  std::string partial = before;
  partial.replace(20000, 10000, std::string(10000, 'S'));
  partial.replace(60000, 40000, std::string(40000, 'S'));
  dir.writeFile("file.bin", partial);
  DownloadEntity parameters = Job("http://127.0.0.1:" + std::to_string(server.port()) + "/f.zip", 3);
  parameters.fileSize = 100000;
  parameters.downloadMap = {{20000, 10000}, {60000, 40000}};
  parameters.contentType = "application/zip";
  // The quotation marks are part of the entity tag, so the stored validator includes them; the
  // server compares the header with them in place.
  parameters.validator = "\"v1\"";
  manager->AddJob(kHttpJob, parameters);

  const EngineEvent end = End();
  ASSERT_EQ(end.name, "JobCompletedNotification");
  // Never a mix of the two versions: the new one, whole.
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));
  const auto versions = log.Named("RemoteValidatorKnownNotification");
  // The first answer carries the validator the job already has and brings no event. Only the new
  // version is reported, and once, even though the job started over.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(ValueOf<std::string>(versions[0], "validator"), "\"v2\"");
}

TEST_F(HttpDownloadTest, DroppedConnectionIsResumedNotReportedComplete) {
  const std::string content = RandomBytes(100000, 14);
  ScriptedServer server([&](const std::string& request, size_t connection) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 100000\r\n\r\n";
    // Promises 100000 bytes, sends 30000 and closes. A worker that took the close for the end of
    // the file would report a truncated download as complete.
    if (connection == 0) return Script{Send(head + content.substr(0, 30000)), Close()};
    std::smatch match;
    if (std::regex_search(request, match, std::regex("Range: bytes=([0-9]+)-"))) {
      // For a retry from 30000 this gives "bytes 30000-99999/100000" with a length of 70000, so
      // size and remainder agree with the first answer.
      const size_t from = std::stoul(match[1]);
      return Script{Send("HTTP/1.1 206 Partial\r\nContent-Type: application/zip\r\nContent-Range: bytes " +
                         std::to_string(from) + "-99999/100000\r\nContent-Length: " + std::to_string(100000 - from) +
                         "\r\n\r\n" + content.substr(from)),
                    Close()};
    }
    return Script{Send(head + content), Close()};
  });
  // One connection only, so the server's second connection is sure to be the retry and not a
  // further worker with a range of its own.
  manager->AddJob(kHttpJob, Job("http://127.0.0.1:" + std::to_string(server.port()) + "/f.zip"));
  const EngineEvent end = End();
  ASSERT_EQ(end.name, "JobCompletedNotification");
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));
  const auto retried = log.Named("ThreadResumableErrorNotification");
  ASSERT_EQ(retried.size(), 1u);
  EXPECT_EQ(ValueOf<int32_t>(retried[0], "status"), Exceptions::STATUS_RECEIVE_ERROR);
  // The retry asked only for what was missing, from its first request on.
  ASSERT_GE(server.connectionCount(), 2u);
  EXPECT_NE(server.connection(1).received.find("Range: bytes=30000-"), std::string::npos);
}

// Runs one job after another against a single server, each using one feature, and checks either
// the finished file or the error's status and code. The 70000-byte content is the same for all, so
// one hash fits every completed case.
TEST_F(HttpDownloadTest, PeerFeatures) {
  NginxOptions options;
  options.https = true;
  options.basicAuth = {{"/private/", "alice", "wonderland"}};
  options.redirects = {{"/old", 302, "/moved/a.bin"}};
  options.contentDisposition = {{"/attachment/", "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.bin"}};
  NginxPeer nginx(options);
  const std::string content = RandomBytes(70000, 15);
  nginx.putFile("a.bin", content);
  nginx.putFile("moved/a.bin", content);
  // Set before any job is added, because a worker keeps the settings it was made with. TearDown
  // takes it back along with the other changes.
  EngineSettings::Instance()->Update([&](EngineSettingsValues& v) { v.tlsCaFile = nginx.certificates().caFile(); });

  struct Case {
    const char* name;
    std::string url;
    std::function<void(DownloadEntity&)> edit;
    int32_t status;  // of the critical error; 0 for a completed job
    int32_t errcode;
  };
  const auto login = [](const std::string& password) {
    // The password is captured by value, since the returned function is called long after the
    // argument is gone.
    return [password](DownloadEntity& p) {
      p.useAuthorization = true;
      p.user = "alice";
      p.password = password;
    };
  };
  // For a protocol error the HTTP status arrives as the error code, so a refused login gives 401
  // and a missing file 404. Both end the job with a critical error.
  const Case cases[] = {
      {"https", nginx.httpsUrl("/a.bin", "localhost"), {}, 0, 0},
      {"chunked", nginx.httpUrl("/chunked/a.bin"), {}, 0, 0},
      {"login", nginx.httpUrl("/private/a.bin"), login("wonderland"), 0, 0},
      {"wrong login", nginx.httpUrl("/private/a.bin"), login("guess"), Exceptions::STATUS_PROTOCOL_ERROR, 401},
      {"redirect", nginx.httpUrl("/old"), {}, 0, 0},
      {"file name from the server", nginx.httpUrl("/attachment/a.bin"), {}, 0, 0},
      {"missing", nginx.httpUrl("/nothing.bin"), {}, Exceptions::STATUS_PROTOCOL_ERROR, 404},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    const std::string path = dir.pathOf(std::string(c.name) + ".bin");
    DownloadEntity parameters = Job(c.url, 2);
    parameters.targetPath = path;
    if (c.edit) c.edit(parameters);
    manager->AddJob(static_cast<int32_t>(id), parameters);
    // A redirect is put to the application as a question, so this case needs the test to answer
    // while the job is under way; here the answer carries no cookies. The target was configured as
    // a path but has to be reported as a full URL.
    if (std::string(c.name) == "redirect") {
      const auto asked = log.WaitFor("GetRedirectUrlNotification", id);
      ASSERT_TRUE(asked);
      EXPECT_EQ(ValueOf<std::string>(*asked, "newlocation"), nginx.httpUrl("/moved/a.bin"));
      manager->SetRedirectCookies(id, {});
    }
    const std::optional<EngineEvent> end = log.WaitForEnd(id);
    ASSERT_TRUE(end);
    if (c.status == 0) {
      EXPECT_EQ(end->name, "JobCompletedNotification");
      EXPECT_EQ(FileSha256Hex(path), Sha256Hex(content));
    } else {
      EXPECT_EQ(end->name, "ThreadCriticalErrorNotification");
      EXPECT_EQ(ValueOf<int32_t>(*end, "status"), c.status);
      EXPECT_EQ(ValueOf<int32_t>(*end, "errcode"), c.errcode);
    }
    if (std::string(c.name) == "file name from the server") {
      // The job has ended by now, so the event must already be in the log and no waiting is
      // allowed. The name is expected as decoded UTF-8 bytes, with %C3%A9 turned into the two
      // bytes C3 A9.
      const auto named = log.WaitFor("ContentDspositionNotification", id, 0ms);
      ASSERT_TRUE(named);
      EXPECT_EQ(ValueOf<std::string>(*named, "param"), "r\xC3\xA9sum\xC3\xA9.bin");
    }
    // Nothing secret is ever logged.
    for (const EngineEvent& event : log.Named("ProtocolLogMsgNotification", id)) {
      EXPECT_EQ(ValueOf<std::string>(event, "msg").find("YWxpY2"), std::string::npos);
    }
  }
  const std::vector<std::string> lines = nginx.accessLog(7);
  // Shows that the TLS handshake named the host and that the file came in one plain request of
  // 70000 bytes. The whole log is searched, as the line's position is not fixed.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /a.bin 200 70000 range=\"-\" sni=\"localhost\""), lines.end());
}

}  // namespace
