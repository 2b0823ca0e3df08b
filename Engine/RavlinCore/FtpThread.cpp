/*
 * Carries on the FTP dialogue of a download worker: it connects, logs in, finds out what the
 * address names, and starts a transfer from 0 or from a stored position. Control bytes pass
 * through ReadReplies into the `replies` queue; FrontReply hands out a reply's last line, and the
 * waiting functions turn it into a code or a thrown status. Replies left from an earlier step are
 * drained so that they cannot answer the next command. A stop request shows as a null reply or
 * code 0, a failure as an exception that RunSteps turns into the worker's status. Examine comes
 * before Retrieve or ContinueSegment on a connection.
 */
#include "RavlinCore/FtpThread.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpCommand.h"
#include "RavlinCore/FtpListing.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/SocketFactory.h"
#include "RavlinCore/WorkerFactory.h"

namespace Threads {

namespace {

using namespace EventsHandling;

// A folder listing larger than this is not a listing a person could choose from.
constexpr int64_t kMaxListingSize = 64 * 1024 * 1024;

// A final reply from 400 up refuses the command: waiting any longer would only end in a time-out.
bool IsRefusal(int32_t code) { return code >= 400; }

// What a line break in the command's argument is reported as: the login's values by name, else the address.
Exceptions::WorkerStatus LineBreakStatus(std::string_view command) {
  if (command == "USER") return Exceptions::STATUS_LINE_BREAK_IN_USER_NAME;
  if (command == "PASS") return Exceptions::STATUS_LINE_BREAK_IN_PASSWORD;
  return Exceptions::STATUS_LINE_BREAK_IN_ADDRESS;
}

}  // namespace

// The one buffer serves the control and the data connection in turn: ReadReplies copies its bytes
// into the reply reader before ReadListing can overwrite them.
FtpParentThread::FtpParentThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : GenericThread(secure, manager, job, jobId), buffer(kReceiveBlockSize) {
  // Plain at first: TLS starts on the open connection, so that it also runs through a proxy's tunnel.
  ReplaceSockets(Sockets::CreateSockets(false));
}

FtpParentThread::~FtpParentThread() = default;

void FtpParentThread::CloseConnection() {
  GenericThread::CloseConnection();
  CloseData();
}

// The argument is checked before anything is sent, so a line break in it cannot start a second
// command. Callers pass `log` as false for USER and PASS and post a masked line themselves.
void FtpParentThread::SendCommand(std::string_view command, std::string_view argument, bool log) {
  const std::optional<std::string> line = FtpCommandLine(command, argument);
  if (!line) {
    KAVO_THROW_THREAD(0, LineBreakStatus(command), "line break or NUL in a command argument");
  }
  // A short count is a failure too: the server would be left with half a command.
  if (stream->send_n(line->data(), line->size(), settings->sendTimeout) != static_cast<ssize_t>(line->size())) {
    const int error = errno;
    KAVO_THROW_THREAD(error, Exceptions::STATUS_SEND_REQUEST_ERROR);
  }
  // The server's time to answer counts from the end of the send, not from its start.
  StartReplyClock();
  if (log) job.PostLogMessage(ThreadNumber(), JOBLOG_FTP_COMMAND_SENT, *line, 0);
}

void FtpParentThread::StartReplyClock() {
  replyDeadline = std::chrono::steady_clock::now() + Sockets::AsDuration(settings->receiveTimeout);
}

// Reads until at least one whole line is queued, so a receive that brings only part of a line
// leads to another. The deadline is shared by all calls since StartReplyClock: with a 30 s
// time-out, a call made 20 s later has 10 s left.
void FtpParentThread::ReadReplies() {
  if (StopRequested()) return;
  size_t queued = 0;
  do {
    // The time left, not the whole time-out for each receive: a reply that trickles in must still end.
    const auto left = replyDeadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) KAVO_THROW_THREAD(ETIME, Exceptions::STATUS_RECEIVE_ERROR, "reply not complete in time");
    const ssize_t n = Receive(*stream, buffer.size(), ACE_Time_Value(left));
    if (n < 0) KAVO_THROW_THREAD(errno, Exceptions::STATUS_FTP_CONNECTION_CLOSED);
    if (n == 0) return;
    const std::optional<size_t> lines = replies.Append(std::string_view(buffer.data(), static_cast<size_t>(n)));
    if (!lines) KAVO_THROW_THREAD(EMSGSIZE, Exceptions::STATUS_PROTOCOL_UNEXPECTED_RESPONSE, "reply line too long");
    queued += *lines;
  } while (queued == 0 && !StopRequested());
}

void FtpParentThread::DrainReplies() {
  while (!replies.queue.empty()) DropReply();
}

// Null means only that a stop was requested, since failures throw. The pointer is to the queue's
// front and dies with the next drop, so callers copy the code first. Of "230-Welcome" and "230
// Logged in" only the second is returned; the first is logged and dropped.
FtpReply* FtpParentThread::FrontReply() {
  while (!StopRequested()) {
    if (replies.queue.empty()) {
      ReadReplies();
      continue;
    }
    FtpReply& front = replies.queue.front();
    if (!front.continued) return &front;
    DropReply();
  }
  return nullptr;
}

void FtpParentThread::LogReply(int32_t code, const FtpReply& reply) {
  job.PostLogMessage(ThreadNumber(), code, reply.text, 0);
}

// Needs a queued reply. It is logged before the pop, which destroys its text.
void FtpParentThread::DropReply() {
  LogReply(JOBLOG_FTP_GOOD_REPLY, replies.queue.front());
  replies.queue.pop_front();
}

void FtpParentThread::DropRefusal() {
  LogReply(JOBLOG_FTP_BAD_REPLY, replies.queue.front());
  replies.queue.pop_front();
}

// Returns a wanted code, a refusal from 400 up, or 0 after a stop; callers must tell these apart.
// Other codes are logged and passed over. With a listing, 150 makes it read the data, and the loop
// then goes on to the closing 226. WaitTransferReply wants 150 itself, so there the wait ends
// before the data is read.
int32_t FtpParentThread::WaitReply(std::initializer_list<int32_t> wanted, FtpListingReader* listing) {
  while (FtpReply* reply = FrontReply()) {
    const int32_t code = reply->code;
    if (IsRefusal(code)) {
      DropRefusal();
      return code;
    }
    DropReply();
    if (std::find(wanted.begin(), wanted.end(), code) != wanted.end()) return code;
    if (listing && (code == 125 || code == 150)) {
      ReadListing(*listing);
      // The transfer's reply comes once the data has ended.
      StartReplyClock();
    }
  }
  return 0;
}

void FtpParentThread::SetBinaryMode() {
  DrainReplies();
  SendCommand("TYPE", "I", true);
  // A refusal is only logged: the transfer may work all the same.
  WaitReply({200, 201});
}

int32_t FtpParentThread::WaitRestReply() {
  // Draining after the send loses no answer to it: sending reads nothing, so whatever is queued
  // here arrived before REST went out.
  DrainReplies();
  while (FtpReply* reply = FrontReply()) {
    const int32_t code = reply->code;
    if (code == 350) {
      DropReply();
      return code;
    }
    if (IsRefusal(code)) {
      DropRefusal();
      return code;
    }
    // Neither an acceptance nor a refusal, such as a late 226: passed over without a log line.
    replies.queue.pop_front();
  }
  return 0;
}

int32_t FtpParentThread::WaitTransferReply() {
  DrainReplies();
  return WaitReply({125, 150, 226, 250});
}

int32_t FtpParentThread::WaitListReply(FtpListingReader& listing) { return WaitReply({226, 250}, &listing); }

void FtpParentThread::ReadListing(FtpListingReader& listing) {
  // Examine gets the data connection from EnterPassiveMode before it sends LIST.
  if (!dataStream) KAVO_THROW_THREAD(ENOTCONN, Exceptions::STATUS_RECEIVE_ERROR);
  ProtectData();
  for (;;) {
    const ssize_t n = Receive(*dataStream, buffer.size(), settings->receiveTimeout);
    if (n == 0) return;
    if (n < 0) break;
    listing.Append(std::string_view(buffer.data(), static_cast<size_t>(n)));
    // Checked after each block, so an endless listing ends here instead of filling memory.
    if (listing.Bytes() > kMaxListingSize) {
      KAVO_THROW_THREAD(EMSGSIZE, Exceptions::STATUS_PROTOCOL_UNEXPECTED_RESPONSE, "listing too large");
    }
  }
  CloseData();
  listing.Finish();
  job.PostLogMessage(
      ThreadNumber(), JOBLOG_FTP_GOOD_REPLY,
      "Listing of " + std::to_string(listing.Bytes()) + " bytes in " + std::to_string(listing.Lines()) + " lines", 0);
}

// Returns 0 whenever the size is not known: refused, unreadable, zero or stopped. Run then reads
// to the end of the data. Any code from 200 to 299 is accepted, so a leftover 226 would pass for
// the answer if the queue were not drained first.
int64_t FtpParentThread::QuerySize() {
  DrainReplies();
  SendCommand("SIZE", parameters.object, true);
  FtpReply* reply = FrontReply();
  if (!reply) return 0;
  if (reply->code < 200 || reply->code > 299) {
    DropRefusal();
    return 0;
  }
  // "213 <size>": the number between the code and the line end.
  std::string_view text = reply->text;
  // "213 1024\r\n" becomes "1024\r\n" here and "1024" after the trim. The minimum covers a line
  // shorter than four characters.
  text.remove_prefix(std::min<size_t>(4, text.size()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  int64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // The whole rest must be one number: "1024 bytes" or a value too large for 64 bits gives 0.
  const bool number = error == std::errc() && end == text.data() + text.size();
  // Only now may the reply go: `text` points into it.
  DropReply();
  return number && size > 0 ? size : 0;
}

// For a file the listing's content is not used; SIZE gives the exact number. For a folder this
// never returns.
int64_t FtpParentThread::ParseListing(FtpListingReader& listing, bool folder) {
  if (!folder) return QuerySize();
  const std::vector<FtpListEntry> entries = listing.TakeEntries();
  if (listing.Cut()) {
    job.PostLogMessage(ThreadNumber(), JOBLOG_FTP_BAD_REPLY,
                       "Listing cut: only its first " + std::to_string(entries.size()) + " entries are shown", 0);
  }
  job.PostFtpFolderList(entries);
  // Thrown although nothing failed: it skips the download steps that follow Examine, and RunSteps
  // returns STATUS_DONE as for a finished job.
  KAVO_THROW_THREAD(0, Exceptions::STATUS_DONE, "folder listing delivered");
}

// Tells a folder from a file by trying to enter it: 250 means folder, 550 means not one. After a
// stop it returns false as well.
bool FtpParentThread::ChangeDirectory() {
  // The login folder itself: nothing to change to, and a bare CWD is an error.
  if (parameters.object.empty()) return true;
  DrainReplies();
  SendCommand("CWD", parameters.object, true);
  while (FtpReply* reply = FrontReply()) {
    const int32_t code = reply->code;
    // 550 is tested before IsRefusal, which would otherwise turn every plain file into a failure.
    if (code == 250 || code == 550) {
      DropReply();
      return code == 250;
    }
    if (IsRefusal(code)) {
      DropRefusal();
      KAVO_THROW_THREAD(code, Exceptions::STATUS_FTP_CWD_FAILED);
    }
    replies.queue.pop_front();
  }
  return false;
}

// Any other final code throws, even another success code. A stop returns quietly, so returning
// does not prove that the wanted reply came.
void FtpParentThread::ExpectReply(int32_t wanted, Exceptions::WorkerStatus status) {
  FtpReply* reply = FrontReply();
  if (!reply) return;
  const int32_t code = reply->code;
  if (code == wanted) {
    DropReply();
    return;
  }
  DropRefusal();
  KAVO_THROW_THREAD(code, status);
}

void FtpParentThread::Login(Exceptions::WorkerStatus refused) {
  if (serverAddress.set(parameters.port, parameters.server.c_str(), 1, AF_UNSPEC) != 0) {
    const int error = errno;
    KAVO_THROW_THREAD(error, Exceptions::STATUS_ADDR_FAIL);
  }
  useProxy = ShouldUseProxy(PROTOCOL_FTP);
  Connect(serverAddress, *stream, *connector, useProxy);
  const ProxyKind proxy = useProxy ? settings->ChooseProxy(PROTOCOL_FTP).kind : ProxyKind::None;
  // An HTTP proxy relays the dialogue through a tunnel.
  if (proxy == ProxyKind::HTTPProxy) OpenTunnel(*stream, parameters.port);
  // On the implicit port TLS starts before the greeting is read; on any other port a secure job
  // reads the greeting in the clear and then asks for TLS with AUTH.
  implicitTls = secure && parameters.port == settings->ftpImplicitTlsPort;
  if (implicitTls) StartTls(stream, connector, nullptr);
  StartReplyClock();
  ReadReplies();

  std::string user = parameters.user;
  if (proxy == ProxyKind::FtpProxy) {
    // The FTP proxy learns the server from the user name.
    if (replies.queue.empty() || replies.queue.front().code != 220) {
      const int32_t code = replies.queue.empty() ? 0 : replies.queue.front().code;
      job.PostLogMessage(ThreadNumber(), JOBLOG_FTP_BAD_REPLY, {}, code);
      KAVO_THROW_THREAD(errno, Exceptions::STATUS_PROTOCOL_ERROR);
    }
    // User "u" on server "s" logs in as "u@s".
    user += "@" + parameters.server;
  }
  // Before USER, so that name and password travel encrypted.
  if (secure && !implicitTls) SecureControlConnection();
  SendCommand("USER", user, false);
  job.PostLogMessage(ThreadNumber(), JOBLOG_FTP_COMMAND_SENT, MaskedFtpCommand("USER", user), 0);
  // Drops the greeting. Lines of it that arrive later fall to the loop's last branch.
  DrainReplies();

  while (FtpReply* reply = FrontReply()) {
    const int32_t code = reply->code;
    if (code == 230) {
      while (!replies.queue.empty() && replies.queue.front().code == 230) DropReply();
      break;
    }
    if (code == 331) {
      SendCommand("PASS", parameters.password, false);
      job.PostLogMessage(ThreadNumber(), JOBLOG_FTP_COMMAND_SENT, MaskedFtpCommand("PASS", parameters.password), 0);
      DropReply();
    } else if (code == 332) {
      DropRefusal();
      KAVO_THROW_THREAD(code, Exceptions::STATUS_UNSUPPORTED_FEATURE, "the server asks for an account");
    } else if (IsRefusal(code)) {
      DropRefusal();
      // 530 gives the caller's `refused` status, while a temporary 421 gives the other one.
      KAVO_THROW_THREAD(code, code >= 500 ? refused : Exceptions::STATUS_FTP_LOGIN_DENIDED);
    } else {
      DropReply();
    }
  }
  if (secure && !StopRequested()) {
    // Protected data: without PROT P the files would cross the network in the clear.
    DrainReplies();
    // PROT is valid only after PBSZ; over TLS its size is 0.
    SendCommand("PBSZ", "0", true);
    ExpectReply(200, Exceptions::STATUS_UNSUPPORTED_FEATURE);
    SendCommand("PROT", "P", true);
    ExpectReply(200, Exceptions::STATUS_UNSUPPORTED_FEATURE);
    protectedData = true;
  }
}

void FtpParentThread::SecureControlConnection() {
  // The greeting first: AUTH TLS goes to a server that is ready for commands.
  FtpReply* greeting = FrontReply();
  if (!greeting) return;
  if (IsRefusal(greeting->code)) {
    const int32_t code = greeting->code;
    DropRefusal();
    KAVO_THROW_THREAD(code, Exceptions::STATUS_FTP_LOGIN_DENIDED);
  }
  DrainReplies();
  SendCommand("AUTH", "TLS", true);
  ExpectReply(234, Exceptions::STATUS_UNSUPPORTED_FEATURE);
  // Whatever came in the clear after 234 could pose as a protected reply: it is dropped unread.
  replies.Clear();
  StartTls(stream, connector, nullptr);
}

// Asks for an offset just to see whether REST is accepted. The second REST takes the 50 back, or
// the next transfer could begin there; a server that will not do so fails the job.
bool FtpParentThread::ResumeProbe() {
  SendCommand("REST", "50", true);
  const bool resumable = WaitRestReply() == 350;
  SetResumable(resumable);
  if (resumable) {
    SendCommand("REST", "0", true);
    const int32_t code = WaitRestReply();
    if (code != 350 && !StopRequested()) KAVO_THROW_THREAD(code, Exceptions::STATUS_PROTOCOL_UNEXPECTED_RESPONSE);
  }
  return resumable;
}

// The steps build on each other: the CWD result decides whether LIST names the object or lists the
// folder just entered, and LIST needs the passive connection opened before it. It returns normally
// for files only, or after a stop or a refused LIST.
FtpParentThread::ObjectInfo FtpParentThread::Examine() {
  Login(Exceptions::STATUS_FTP_LOGIN_REFUSED);
  DrainReplies();
  SetBinaryMode();
  ObjectInfo info;
  info.serverResumes = ResumeProbe();
  const bool folder = ChangeDirectory();
  EnterPassiveMode();
  DrainReplies();
  SendCommand("LIST -la", folder ? std::string() : parameters.object, true);
  FtpListingReader listing(static_cast<size_t>(std::max(settings->maxFtpListingEntries, 0)));
  const int32_t code = WaitListReply(listing);
  info.listed = code == 250 || code == 226;
  if (info.listed) info.size = ParseListing(listing, folder);
  return info;
}

int32_t FtpParentThread::Retrieve() {
  SendCommand("RETR", parameters.object, true);
  const int32_t code = WaitTransferReply();
  // What passes is 125, 150, 226, 250, or 0 after a stop; the code goes on to TransferLoop.
  if (code >= 300) KAVO_THROW_THREAD(code, Exceptions::STATUS_FTP_RETR_FAILED);
  return code;
}

// REST is sent right before RETR, after the passive set-up, because the offset applies to the
// command that follows it.
void FtpParentThread::ContinueSegment() {
  const FileIO::FileRef file = job.OpenFile(false);
  EnterPassiveMode();
  SendCommand("REST", std::to_string(position), true);
  const int32_t restCode = WaitRestReply();
  // A stop also gives code 0, which must not be taken for a refusal that marks the job as not
  // resumable.
  if (StopRequested()) return;
  const bool restarted = restCode == 350;
  // At position 0 a refused REST does no harm, since RETR starts there anyway. At 5000 the server
  // would send from 0 and the bytes would land in the wrong place.
  if (!restarted && position != 0) {
    SetResumable(false);
    KAVO_THROW_THREAD(restCode, Exceptions::STATUS_DOWNLOADUP_NO, "the server cannot continue the segment");
  }
  const int32_t accepted = Retrieve();
  AllowGrowth(restarted);
  if (!StopRequested()) TransferLoop(accepted);
}

// Job and handler are told together, so the state shown outside matches the one stored.
void FtpParentThread::SetResumable(bool value) {
  job.SetResumable(value);
  job.Handler().OnDownloadupStateUpdated(static_cast<uint32_t>(jobId), value);
}

void RegisterFtpWorkers(ProtocolWorkerFactory& factory) {
  const auto maker = [](WorkerRole role, bool secure, WorkerHost& manager,
                        Manager::JobContext& job) -> std::shared_ptr<GenericThread> {
    switch (role) {
      case WorkerRole::Parent:
        return std::make_shared<FtpParentThread>(secure, &manager, job, job.jobId);
      case WorkerRole::Resumed:
        return std::make_shared<FtpResumedThread>(secure, &manager, job, job.jobId);
      case WorkerRole::Child:
        return std::make_shared<FtpChildThread>(secure, &manager, job, job.jobId);
    }
    return nullptr;
  };
  factory.Register(PROTOCOL_FTP, maker);
}

}  // namespace Threads
