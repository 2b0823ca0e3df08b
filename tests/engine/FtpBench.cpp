#include "FtpBench.h"

#include "RavlinCore/FtpThread.h"
#include "RavlinCore/UrlParser.h"
#include "support/TestData.h"

namespace FtpTesting {

using namespace TestSupport;

void PrintTo(const LogLine& line, std::ostream* out) {
  *out << "{" << line.code << ", " << ::testing::PrintToString(line.text) << ", " << line.extra << "}";
}

std::vector<LogLine> FtpRecorder::Log() const {
  std::lock_guard lock(mutex);
  return log;
}

// Filters a copy from Log() and takes no lock itself: the mutex is not recursive, so holding it
// across that call would deadlock.
std::vector<std::string> FtpRecorder::LogTexts(int32_t code) const {
  std::vector<std::string> texts;
  for (const LogLine& line : Log()) {
    if (line.code == code) texts.push_back(line.text);
  }
  return texts;
}

std::vector<bool> FtpRecorder::DownloadupStates() const {
  std::lock_guard lock(mutex);
  return downloadupStates;
}

std::vector<int64_t> FtpRecorder::SizesKnown() const {
  std::lock_guard lock(mutex);
  return sizesKnown;
}

std::vector<EventsHandling::FtpFolderEntry> FtpRecorder::FolderList() const {
  std::lock_guard lock(mutex);
  return folderList;
}

int FtpRecorder::FolderListCount() const {
  std::lock_guard lock(mutex);
  return folderLists;
}

void FtpRecorder::OnDownloadupStateUpdated(uint32_t, bool state) {
  std::lock_guard lock(mutex);
  downloadupStates.push_back(state);
}

void FtpRecorder::OnProtocolSizeKnew(uint32_t, int64_t size) {
  std::lock_guard lock(mutex);
  sizesKnown.push_back(size);
}

void FtpRecorder::OnProtocolLogMsg(uint32_t, int32_t, int32_t code, std::string_view text, int32_t extra) {
  std::lock_guard lock(mutex);
  log.push_back({code, std::string(text), extra});
}

// The newest listing replaces the one before, while the counter goes on, so a test can tell one
// report from several.
void FtpRecorder::OnUpdateFtpFolderList(uint32_t, const std::vector<EventsHandling::FtpFolderEntry>& entries) {
  std::lock_guard lock(mutex);
  folderList = entries;
  ++folderLists;
}

// The three answers are read without the mutex, so set them before a worker starts. A refusal
// leaves both outputs untouched.
bool FtpRecorder::RequestCredentials(uint32_t, std::string& userOut, std::string& passwordOut) {
  if (!answerCredentials) return false;
  userOut = user;
  passwordOut = password;
  return true;
}

// The snapshot is taken in the initialiser, before Update changes anything. The edit runs after
// the three-second time-outs are set and so can override them; an empty function is skipped, as
// calling it would throw.
TestSettings::TestSettings(const std::function<void(EngineSettingsValues&)>& edit)
    : saved(EngineSettings::Instance()->Snapshot()) {
  EngineSettings::Instance()->Update([&edit](EngineSettingsValues& v) {
    v.receiveTimeout = ACE_Time_Value(3);
    v.sendTimeout = ACE_Time_Value(3);
    v.connectTimeout = ACE_Time_Value(3);
    if (edit) edit(v);
  });
}

// The whole snapshot goes back, so nested objects must end in reverse order of creation.
TestSettings::~TestSettings() {
  EngineSettings::Instance()->Update([this](EngineSettingsValues& v) { v = *saved; });
}

FtpBench::FtpBench(const std::string& url, const std::function<void(DownloadEntity&)>& edit) {
  DownloadEntity parameters;
  UrlParser::Parse(url, parameters, true);
  parameters.user = "kavo";
  parameters.password = "secret";
  target = dir.pathOf("download.bin");
  parameters.targetPath = target;
  // The edit comes last and can change any parameter set above. FileBytes still reads target, even
  // if the edit gives the job another path.
  if (edit) edit(parameters);
  job = std::make_unique<StandInJob>(1, speedEvent, handler, parameters);
  job->StoreState(Manager::JOB_RUNNING);
}

// The lock covers just the changes to the job's worker list. Held over worker->Run() as well, it
// would make workers on several threads run one after another.
int32_t FtpBench::Run(const std::shared_ptr<Threads::GenericThread>& worker) {
  {
    std::lock_guard lock(workersLock);
    job->AddThread(worker);
  }
  const int32_t status = worker->Run();
  worker->CloseConnection();
  std::lock_guard lock(workersLock);
  job->RemoveThread(worker->ThreadNumber());
  return status;
}

std::vector<std::pair<int64_t, int64_t>> FtpBench::Map() {
  std::vector<DownloadNode> map;
  job->GetDownloadMap(map);
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const DownloadNode& node : map) ranges.emplace_back(node.start, node.length);
  return ranges;
}

std::string FtpBench::FileBytes() const { return ReadFileBytes(target); }

// The steps read a line without knowing which command it should be, so a test has to compare the
// received bytes with Commands(). An empty reply adds no Send, and the next command is read at
// once.
Script ControlScript(const std::vector<Exchange>& exchanges, const std::string& greeting) {
  Script script{Send(greeting)};
  for (const Exchange& exchange : exchanges) {
    script.push_back(ReadLine());
    if (!exchange.reply.empty()) script.push_back(Send(exchange.reply));
  }
  return script;
}

std::string Commands(const std::vector<Exchange>& exchanges) {
  std::string commands;
  for (const Exchange& exchange : exchanges) commands += exchange.command + "\r\n";
  return commands;
}

// The port travels as two bytes, high one first: 50021 becomes 195,101, since 195 * 256 + 101 =
// 50021.
std::string PassiveReply(uint16_t port, const std::string& host) {
  return "227 Entering Passive Mode (" + host + "," + std::to_string(port / 256) + "," +
         std::to_string(port % 256) + ")\r\n";
}

std::vector<Exchange> Join(std::initializer_list<std::vector<Exchange>> parts) {
  std::vector<Exchange> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// These commands have to match the user and password that the FtpBench constructor puts into the
// job.
std::vector<Exchange> LoginExchanges() {
  return {{"USER kavo", "331 Password required\r\n"},
          {"PASS secret", "230 Logged in\r\n"},
          {"TYPE I", "200 Type set to I\r\n"}};
}

std::vector<Exchange> ProbeExchanges() {
  return {{"REST 50", "350 Restarting at 50\r\n"}, {"REST 0", "350 Restarting at 0\r\n"}};
}

std::vector<Exchange> ExamineExchanges(uint16_t dataPort, const std::string& sizeReply, const std::string& host) {
  return Join({LoginExchanges(),
               ProbeExchanges(),
               {{"CWD a.bin", "550 Not a directory\r\n"},
                {"PASV", PassiveReply(dataPort, host)},
                {"LIST -la a.bin", "150 Listing\r\n226 Done\r\n"},
                {"SIZE a.bin", sizeReply}}});
}

// Both PASV replies name the same port, so the data server there must take two connections in
// turn, the listing and then the file. The default RETR reply is the opening 150 alone; a test
// that needs a closing reply adds it.
std::vector<Exchange> ParentExchanges(uint16_t dataPort, const std::string& sizeReply, const std::string& retrReply,
                                      const std::string& host) {
  return Join({ExamineExchanges(dataPort, sizeReply, host),
               {{"PASV", PassiveReply(dataPort, host)}, {"RETR a.bin", retrReply}}});
}

std::string SizeReply(size_t size) { return "213 " + std::to_string(size) + "\r\n"; }

std::string UnixLine(const std::string& name, size_t size) {
  return "-rw-r--r--   1 kavo kavo " + std::to_string(size) + " Jan 12 10:30 " + name + "\r\n";
}

}  // namespace FtpTesting
