// Whole FTP jobs through the thread manager with the real FTP workers, against proftpd.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakeWorker.h"
#include "FtpBench.h"
#include "RavlinCore/EngineEvents.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/ThreadManager.h"
#include "RavlinCore/UrlParser.h"
#include "RavlinCore/WorkerFactory.h"
#include "support/FtpPeer.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace std::chrono_literals;
using EventsHandling::EngineArray;
using EventsHandling::EngineEvent;

constexpr uint32_t kFtpJob = 77;

// Each test gets its own manager, scratch folder and event list. Engine events arrive through Add,
// and the test waits for the job's outcome with End or looks events up with Named.
class FtpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the Update below, so that TearDown can put back the values from before the
    // test.
    saved = EngineSettings::Instance()->Snapshot();
    EngineSettings::Instance()->Update([](EngineSettingsValues& v) {
      v.retryDelaySeconds = 0;
      v.receiveTimeout = ACE_Time_Value(3);
      v.connectTimeout = ACE_Time_Value(3);
      // 131072 bytes; the 1500000-byte file of the segmented test is more than eleven times as
      // large, which leaves room for its four workers.
      v.minBytesPerNewThread = 128 * 1024;
    });
    Threads::RegisterFtpWorkers(*factory);
    Manager::ThreadManagerOptions options;
    options.tick = 50ms;
    manager = std::make_unique<Manager::ThreadManager>(factory, options);
    // The handler is in place before Open, so that no event of a job can be missed. It captures
    // this fixture, which therefore has to outlive the manager.
    manager->SetEventHandler(EventsHandling::CreateUiHandlerFactory([this](EngineEvent&& e) { Add(std::move(e)); }));
    manager->Open();
  }

  void TearDown() override {
    // The manager must go first. The mutex and the event list that its handler uses are declared
    // after it, so without this reset they would be destroyed while the manager still existed. It
    // also goes before the settings change back under it.
    manager.reset();
    EngineSettings::Instance()->Update([this](EngineSettingsValues& v) { v = *saved; });
  }

  // The account is set after Parse, so the peer's own user and password hold whatever the URL
  // gave. Every job made here writes to the same target, which is enough for one job in a test.
  DownloadEntity Job(const FtpPeer& ftp, const std::string& path, uint8_t threads = 1) {
    DownloadEntity parameters;
    UrlParser::Parse(ftp.url(path), parameters, true);
    parameters.user = ftp.user();
    parameters.password = ftp.password();
    parameters.targetPath = target;
    parameters.threadsCount = threads;
    return parameters;
  }

  // Called by the engine while the test's own thread may be waiting in End, hence the lock and the
  // wake-up.
  void Add(EngineEvent&& event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }

  // The job's end: its completion or its critical error, waiting a bounded time.
  std::optional<EngineEvent> End(std::chrono::milliseconds timeout = 8s) {
    std::unique_lock lock(mutex);
    std::optional<EngineEvent> end;
    // The predicate goes through the whole list each time, and also before the first wait, so an
    // end that came before this call is found at once. If both kinds of end are there, the earlier
    // one wins. After a time-out the result is empty.
    changed.wait_for(lock, timeout, [&] {
      for (const EngineEvent& event : events) {
        if (event.name == "JobCompletedNotification" || event.name == "ThreadCriticalErrorNotification") {
          // Copied while the lock is held, because a later push_back may move the list's elements.
          end = event;
          return true;
        }
      }
      return false;
    });
    return end;
  }

  // Returns copies in order of arrival, so the result stays valid while further events come in.
  std::vector<EngineEvent> Named(const std::string& name) {
    std::lock_guard lock(mutex);
    std::vector<EngineEvent> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [&](const EngineEvent& event) { return event.name == name; });
    return found;
  }

  // A missing key gives a default value, such as 0 or an empty string, and so fails a comparison
  // with a real value instead of crashing. A value held as another type makes std::get throw.
  template <class T>
  static T ValueOf(const EngineEvent& event, const std::string& key) {
    const auto* value = event.Find(key);
    return value ? std::get<T>(*value) : T{};
  }

  std::shared_ptr<const EngineSettingsValues> saved;
  std::shared_ptr<Threads::ProtocolWorkerFactory> factory = std::make_shared<Threads::ProtocolWorkerFactory>();
  std::unique_ptr<Manager::ThreadManager> manager;
  TempDir dir{"kavo-ftp-download"};
  // Initialised from dir, which therefore has to stay declared before it.
  const std::string target = dir.pathOf("file.bin");

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<EngineEvent> events;
};

TEST_F(FtpDownloadTest, SegmentedJobCompletesWithChildrenRestartingInsideTheFile) {
  FtpPeer ftp;
  const std::string content = RandomBytes(1500000, 31);
  ftp.putFile("big.bin", content);
  // Held to a trickle until a child has restarted inside the file: however slowly a busy machine starts the
  // children, the first connection cannot fetch the file before them.
  DownloadEntity parameters = Job(ftp, "/big.bin", 4);
  parameters.downloadLimit = 32 * 1024;
  manager->AddJob(kFtpJob, parameters);
  // A log line holds the command, its argument and the reply code. The two probes, at 50 and 0,
  // are left out, so what counts is a restart at some other offset, for example "REST 375000 350".
  const auto restarted = [&] {
    for (const std::string& line : ftp.commandLog()) {
      if (line.starts_with("REST ") && line != "REST 50 350" && line != "REST 0 350") return true;
    }
    return false;
  };
  ASSERT_TRUE(Eventually(restarted, 60s));
  // Zero lifts the limit, and the rest of the file can then arrive well within the wait below.
  manager->SetJobDownloadLimit(kFtpJob, 0);
  const std::optional<EngineEvent> end = End(60s);
  ASSERT_TRUE(end.has_value());
  ASSERT_EQ(end->name, "JobCompletedNotification");
  EXPECT_EQ(ValueOf<int64_t>(*end, "filesize"), 1500000);
  EXPECT_EQ(ValueOf<int64_t>(*end, "actuallyloaded"), 1500000);
  // The sizes above would also agree if a segment had been written at the wrong offset; the hash
  // would not.
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));
  EXPECT_FALSE(Named("StartChildThreadNotification").empty());
}

TEST_F(FtpDownloadTest, StoredJobWhoseServerWillNotRestartStartsAgainFromZero) {
  using namespace FtpTesting;
  const std::string content = RandomBytes(300000, 33);
  const std::string listing = UnixLine("a.bin", content.size());
  // Data connections in turn: the resumed worker's listing and the one it opens for the refused
  // restart, then the new run's listing and the file.
  ScriptedServer data({{Send(listing), Close()}, {ReadLine()}, {Send(listing), Close()}, {Send(content), Close()}});
  // The resumed worker examines the file as a new one does, then asks to go on at 100000, the
  // start of the stored segment, and is refused with 554.
  const std::vector<Exchange> refused =
      Join({ExamineExchanges(data.port(), SizeReply(content.size())),
            {{"PASV", PassiveReply(data.port())}, {"REST 100000", "554 Restart not permitted\r\n"}}});
  const std::vector<Exchange> fromZero = ParentExchanges(data.port(), SizeReply(content.size()));
  Script resumedRun = ControlScript(refused);
  // One more read keeps the control connection open after the last reply. Without it the script
  // would end there and the server would close while the worker is still busy; the same holds for
  // the second script.
  resumedRun.push_back(ReadLine());
  Script parentRun = ControlScript(fromZero);
  parentRun.push_back(ReadLine());
  ScriptedServer control({resumedRun, parentRun});

  DownloadEntity parameters;
  UrlParser::Parse("ftp://127.0.0.1:" + std::to_string(control.port()) + "/a.bin", parameters, true);
  parameters.user = "kavo";
  parameters.password = "secret";
  parameters.targetPath = target;
  parameters.threadsCount = 1;
  parameters.fileSize = static_cast<int64_t>(content.size());
  // One segment remains, from 100000 with 200000 bytes to go, which ends exactly at the file size
  // of 300000. The first 100000 bytes count as already loaded.
  parameters.downloadMap = {{100000, 200000}};
  // What the earlier run stored; the rest holds marks that must not survive.
  dir.writeFile("file.bin", content.substr(0, 100000) + std::string(200000, 'x'));
  manager->AddJob(kFtpJob, parameters);
  const std::optional<EngineEvent> end = End();
  ASSERT_TRUE(end.has_value());
  ASSERT_EQ(end->name, "JobCompletedNotification");
  // Matches when the new run has replaced all 200000 marks and left correct bytes in the first
  // part too.
  EXPECT_EQ(FileSha256Hex(target), Sha256Hex(content));
  // Both scripts must have ended before the received bytes are read, or the comparison could see
  // half a dialogue.
  ASSERT_TRUE(control.waitForFinished(2));
  // The comparison is exact, so an extra, missing or reordered command on either connection fails
  // the test.
  EXPECT_EQ(control.connection(0).received, Commands(refused));
  EXPECT_EQ(control.connection(1).received, Commands(fromZero));
}

TEST_F(FtpDownloadTest, FolderJobReportsItsListingAndCompletes) {
  FtpPeer ftp;
  ftp.putFile("pub/\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt", "utf8");     // "файл.txt" in UTF-8
  ftp.putFile("pub/\xf4\xe0\xe9\xeb.bin", "cp1251 name");                // "файл.bin" in Windows-1251
  ftp.putFile("pub/sub/inner.bin", "not listed");
  manager->AddJob(kFtpJob, Job(ftp, "/pub"));
  const std::optional<EngineEvent> end = End();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->name, "JobCompletedNotification");
  const std::vector<EngineEvent> lists = Named("UpdateFtpFolderListNotification");
  ASSERT_EQ(lists.size(), 1u);
  std::vector<std::pair<std::string, int64_t>> files;
  for (const auto& file : ValueOf<EngineArray>(lists[0], "fileList")) {
    // Each file is a set of keyed values like an event's, so wrapping it in a nameless event lets
    // Find and ValueOf read it.
    EngineEvent entry{"", file};
    EXPECT_NE(entry.Find("date"), nullptr);
    files.emplace_back(ValueOf<std::string>(entry, "filename"), ValueOf<int64_t>(entry, "size"));
  }
  // The two files and the sub-folder, whose size is the file system's.
  EXPECT_EQ(std::erase_if(files, [](const auto& file) { return file.first == "sub"; }), 1u);
  // The server's order is not part of what is tested. After sorting, both names are expected in
  // UTF-8, also the one stored in Windows-1251, with the lengths of their contents: 11 for "cp1251
  // name" and 4 for "utf8". The file inside the sub-folder would show up as a third pair.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::pair<std::string, int64_t>>{{"\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.bin", 11},
                                                                 {"\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt", 4}}));
}

TEST_F(FtpDownloadTest, MissingFileFailsAtOnceWithTheRetrStatus) {
  // The refusal ends the job, not a wait for data that never comes: that wait would last a minute here, far
  // longer than a busy machine takes over the refusal.
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.receiveTimeout = ACE_Time_Value(60); });
  FtpPeer ftp;
  const auto start = std::chrono::steady_clock::now();
  manager->AddJob(kFtpJob, Job(ftp, "/missing.bin"));
  // Longer than the 60-second receive time-out, so a job that did wait for data would still end
  // here and then fail the 30-second check below.
  const std::optional<EngineEvent> end = End(90s);
  ASSERT_TRUE(end.has_value());
  ASSERT_EQ(end->name, "ThreadCriticalErrorNotification");
  EXPECT_EQ(ValueOf<int32_t>(*end, "status"), Exceptions::STATUS_FTP_RETR_FAILED);
  EXPECT_EQ(ValueOf<int32_t>(*end, "errcode"), 550);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // A resumable error would mean that the job had tried again after the refusal.
  EXPECT_TRUE(Named("ThreadResumableErrorNotification").empty());
}

}  // namespace
