#pragma once
// FTP workers run directly, without a thread manager, in a job whose events are recorded; and the
// scripted FTP servers that play the replies real servers will not give.
#include <gtest/gtest.h>

#include <ace/Manual_Event.h>
#include <ace/Monotonic_Time_Policy.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/GenericThread.h"
#include "StandInJob.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"

namespace FtpTesting {

struct LogLine {
  int32_t code;  // a JobLogEvent
  std::string text;
  int32_t extra = 0;
  bool operator==(const LogLine&) const = default;
};
void PrintTo(const LogLine& line, std::ostream* out);

// Records what the workers report; answers the credentials question with user and password when
// answerCredentials is set.
class FtpRecorder : public EventsHandling::AbstractHandlerFactory {
 public:
  std::vector<LogLine> Log() const;
  // The texts of the log lines with that code, in order.
  std::vector<std::string> LogTexts(int32_t code) const;
  std::vector<bool> DownloadupStates() const;
  std::vector<int64_t> SizesKnown() const;
  std::vector<EventsHandling::FtpFolderEntry> FolderList() const;
  int FolderListCount() const;

  bool answerCredentials = false;
  std::string user;
  std::string password;

  void OnJobAdded(uint32_t, int32_t) override {}
  void OnJobDeleted(uint32_t, bool) override {}
  void OnJobStopped(uint32_t, bool) override {}
  void OnJobNoChange(uint32_t) override {}
  void OnJobNeedResume(uint32_t, bool) override {}
  void OnJobResumed(uint32_t, bool) override {}
  void OnJobCompleted(uint32_t, const EventsHandling::JobCompletionInfo&) override {}
  void OnThreadSuccess(uint32_t, int32_t, bool) override {}
  void OnUpdateJobProgress(uint32_t, int64_t, int64_t, const std::vector<EventsHandling::ThreadProgressEntry>&,
                           const std::vector<DownloadNode>&, int64_t) override {}
  void OnRemoteDateKnown(uint32_t, const struct tm&) override {}
  void OnDownloadupStateUpdated(uint32_t, bool state) override;
  void OnStateContentTypeUpdated(uint32_t, std::string_view) override {}
  void OnProtocolSizeKnew(uint32_t, int64_t size) override;
  void OnProtocolLogMsg(uint32_t, int32_t, int32_t code, std::string_view text, int32_t extra) override;
  void OnSpawnThreadFail(uint32_t, int32_t, int32_t) override {}
  void OnStartParentThread(uint32_t) override {}
  void OnStartResumedThread(uint32_t) override {}
  void OnStartChildThread(uint32_t, int32_t) override {}
  void OnSvcManagerException(std::string_view, int32_t) override {}
  void OnThreadCriticalError(uint32_t, int32_t, int32_t, int32_t) override {}
  void OnThreadResumableError(uint32_t, int32_t, int32_t) override {}
  void OnUpdateFtpFolderList(uint32_t, const std::vector<EventsHandling::FtpFolderEntry>& entries) override;
  void OnGetRedirectUrl(uint32_t, std::string_view, bool) override {}
  void OnContentDsposition(uint32_t, int32_t, int32_t, std::string_view) override {}
  bool RequestCredentials(uint32_t, std::string& user, std::string& password) override;
  void OnTerminationComplite() override {}
  bool IsThreadCreationLimited(uint32_t, int32_t) override { return false; }
  void OnThreadCreateLimitatio(uint32_t) override {}

 private:
  mutable std::mutex mutex;
  std::vector<LogLine> log;
  std::vector<bool> downloadupStates;
  std::vector<int64_t> sizesKnown;
  std::vector<EventsHandling::FtpFolderEntry> folderList;
  int folderLists = 0;
};

// Settings changed for one test; the earlier values come back afterwards. Time-outs are short.
class TestSettings {
 public:
  explicit TestSettings(const std::function<void(EngineSettingsValues&)>& edit = {});
  ~TestSettings();

 private:
  std::shared_ptr<const EngineSettingsValues> saved;
};

// A job for one FTP URL whose file goes into a scratch folder.
class FtpBench {
 public:
  FtpBench(const std::string& url, const std::function<void(DownloadEntity&)>& edit = {});

  // Runs a worker of that class on the calling thread to its end; returns its status. Workers may run
  // on several threads at once.
  template <class Worker>
  int32_t RunWorker() {
    return Run(std::make_shared<Worker>(job->Current().isSecureFtp, nullptr, *job, job->jobId));
  }
  int32_t Run(const std::shared_ptr<Threads::GenericThread>& worker);
  // The job's segments as {position, remaining}.
  std::vector<std::pair<int64_t, int64_t>> Map();
  int32_t FreeSegments() { return job->FreeSegmentCount(); }
  std::string FileBytes() const;

  TestSupport::TempDir dir{"kavo-ftp-job"};
  std::string target;
  FtpRecorder handler;
  ACE_Manual_Event_T<ACE_Monotonic_Time_Policy> speedEvent;
  std::unique_ptr<TestSupport::StandInJob> job;

 private:
  // Stands in for the thread manager's lock around the job's list of workers.
  std::mutex workersLock;
};

// One command the client must send and the server's answer to it (any number of lines, each with its
// "\r\n"; empty for none).
struct Exchange {
  std::string command;
  std::string reply;
};

// The control connection's script: the greeting, then each command read and answered in turn; the
// connection closes after the last.
TestSupport::Script ControlScript(const std::vector<Exchange>& exchanges,
                                  const std::string& greeting = "220 ready\r\n");
// The bytes the client sends when it follows the exchanges.
std::string Commands(const std::vector<Exchange>& exchanges);
// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" for a host of the form "a,b,c,d".
std::string PassiveReply(uint16_t port, const std::string& host = "127,0,0,1");

std::vector<Exchange> Join(std::initializer_list<std::vector<Exchange>> parts);

// The login that every scripted dialogue begins with: user "kavo", password "secret", binary mode.
std::vector<Exchange> LoginExchanges();
// After the login: "REST 50" and "REST 0" accepted.
std::vector<Exchange> ProbeExchanges();
// The first worker's dialogue about the file a.bin up to its size: login, probe, CWD refused (a file),
// the listing on a data connection to the server at dataPort, SIZE.
std::vector<Exchange> ExamineExchanges(uint16_t dataPort, const std::string& sizeReply,
                                       const std::string& host = "127,0,0,1");
// The parent's whole dialogue: the above, then RETR on a new data connection.
std::vector<Exchange> ParentExchanges(uint16_t dataPort, const std::string& sizeReply,
                                      const std::string& retrReply = "150 Sending\r\n",
                                      const std::string& host = "127,0,0,1");
std::string SizeReply(size_t size);
// A listing line of a plain file.
std::string UnixLine(const std::string& name, size_t size);

}  // namespace FtpTesting
