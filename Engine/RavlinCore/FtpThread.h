#pragma once

#include <ace/INET_Addr.h>
#include <ace/Time_Value.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpListing.h"
#include "RavlinCore/FtpReply.h"
#include "RavlinCore/GenericThread.h"
#include "RavlinCore/ReceiveBuffer.h"
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"

namespace Threads {

class ProtocolWorkerFactory;

// The first worker of a new FTP job: logs in, probes whether the server resumes, tells a file from a
// folder, learns the size (or reports the folder's listing), creates the file and downloads from 0.
// It also holds what every FTP worker shares: the control dialogue and the passive data connection.
//
// With the job's isSecureFtp the control and data connections are TLS: from the first byte on the
// implicit-TLS port of the settings, after AUTH TLS on any other; data is protected (PBSZ 0, PROT P)
// and its TLS session resumes the control connection's, as servers require. A connection through a
// proxy runs its TLS over the proxy's tunnel. The data connection takes the control connection's way:
// through the same SOCKS proxy, through a CONNECT tunnel of the same HTTP proxy, or to the control
// connection's peer (the server, or the FTP proxy that relays for it).
class FtpParentThread : public GenericThread {
 public:
  FtpParentThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);
  ~FtpParentThread() override;

  int32_t Run() override;
  void CloseConnection() override;

 protected:
  // Replies are acted on by the last line of each; the lines before it are logged and dropped. A command's
  // whole reply must come within the receive time-out, however the server spreads it out.
  void SendCommand(std::string_view command, std::string_view argument, bool log);
  void ReadReplies();
  void DrainReplies();
  void SetBinaryMode();
  int32_t WaitRestReply();
  int32_t WaitTransferReply();
  int32_t WaitListReply(FtpListingReader& listing);
  // Reads the data connection to its end into the listing; the log gets its size, not its text.
  void ReadListing(FtpListingReader& listing);
  int64_t QuerySize();
  // File mode: the size from SIZE. Folder mode: reports the entries and ends the worker (status 0).
  int64_t ParseListing(FtpListingReader& listing, bool folder);
  bool ChangeDirectory();
  void EnterPassiveMode();
  // A permanent refusal (5xx to USER or PASS) ends the worker with `refused`; a passing one (4xx) with
  // STATUS_FTP_LOGIN_DENIDED.
  void Login(Exceptions::WorkerStatus refused);

  // "REST 50" then "REST 0": whether the server resumes; the job learns it too.
  bool ResumeProbe();

  // What the first worker of a run learns of the object before it fetches anything.
  struct ObjectInfo {
    bool serverResumes = false;
    bool listed = false;  // LIST was answered 226 or 250
    int64_t size = 0;     // from SIZE; 0 when unknown
  };
  // Login, binary mode, the resume probe, CWD and the listing. A folder's listing is reported and ends
  // the worker (status 0).
  ObjectInfo Examine();
  // Sends RETR; a refusal raises STATUS_FTP_RETR_FAILED. Returns the accepting reply's code.
  int32_t Retrieve();
  // Fetches the worker's segment from its position with REST and RETR. A server that will not restart
  // there would send the file from its start, which belongs only at offset 0: elsewhere the worker ends
  // with STATUS_DOWNLOADUP_NO and the job, no longer resumable, starts again from 0 on its next run.
  void ContinueSegment();
  // Receives the data connection into the worker's segment and finishes it. A remaining count of -1
  // reads to the end of the data and then wants the server's transfer-complete reply, unless
  // retrieveCode already was one. A stopped worker leaves its segment unfinished.
  void TransferLoop(int32_t retrieveCode);
  // The range a transfer did not finish: one the server can resume stays for another worker, any other
  // is dropped, as the file can only start again from 0.
  void GiveUpSegment(bool resumable);
  void SetResumable(bool value);
  // Runs a worker's steps and gives their status: a worker exception gives its own, and its error code
  // becomes the job's last; any other exception gives STATUS_UNKNOWN_ERROR.
  int32_t RunSteps(const std::function<void()>& steps);
  // Logs the worker's end; the status Run returns.
  int32_t End(int32_t status);

  // The parameters of the job as this worker uses them.
  DownloadEntity parameters;
  // Data connection.
  std::shared_ptr<Sockets::Generic_Socket_Stream> dataStream;
  std::shared_ptr<Sockets::Generic_Socket_Connector> dataConnector;
  ACE_INET_Addr dataAddress;
  // Reply queue and the bytes received after the last line feed.
  FtpReplyReader replies;

 private:
  // The last line of the reply at the front of the queue, reading more when needed; null once stopped.
  FtpReply* FrontReply();
  // Waits for a reply with one of the wanted codes, logging and dropping the others; a listing that
  // begins (125, 150) meanwhile is read into `listing` when given. Returns the wanted code, the code of
  // a refusal (400 and up: waiting on would only end in a time-out), or 0 once stopped.
  int32_t WaitReply(std::initializer_list<int32_t> wanted, FtpListingReader* listing = nullptr);
  // The server's next reply is due within the receive time-out from now.
  void StartReplyClock();
  void LogReply(int32_t code, const FtpReply& reply);
  // Logs the front reply as accepted, or as refused, and removes it.
  void DropReply();
  void DropRefusal();
  // Waits for a reply with the wanted code; any other final reply ends the worker with `status` and the
  // reply's code.
  void ExpectReply(int32_t wanted, Exceptions::WorkerStatus status);
  void SecureControlConnection();
  void OpenDataConnection(uint16_t port);
  // A CONNECT tunnel through the HTTP proxy that the stream is connected to, to the server's port.
  void OpenTunnel(Sockets::Generic_Socket_Stream& proxyStream, uint16_t port);
  // TLS on the data connection when data is protected; once per connection.
  void ProtectData();
  // TLS over an open plain connection; the pair is replaced by the TLS one. resume: a session to resume.
  void StartTls(std::shared_ptr<Sockets::Generic_Socket_Stream>& stream,
                std::shared_ptr<Sockets::Generic_Socket_Connector>& connector, SSL_SESSION* resume);
  void CloseData();
  // One block into the buffer: the bytes received, 0 when stopped, -1 (errno kept) when the peer closed
  // the connection. A failure or time-out raises STATUS_RECEIVE_ERROR.
  ssize_t Receive(Sockets::Generic_Socket_Stream& from, size_t size, const ACE_Time_Value& timeout);
  void CountReceived(int64_t bytes);

  bool implicitTls = false;
  bool protectedData = false;  // PROT P is in force
  bool dataProtected = false;  // the open data connection speaks TLS
  std::chrono::steady_clock::time_point replyDeadline;  // by when the awaited reply must be complete
  ReceiveBuffer buffer;
};

// The first worker of a job that continues a stored segment map: logs in, checks the file and
// continues a free segment with REST.
class FtpResumedThread : public FtpParentThread {
 public:
  FtpResumedThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);
  int32_t Run() override;
};

// A further connection of a running job: takes a free segment or splits one, and fetches it with REST.
class FtpChildThread : public FtpParentThread {
 public:
  FtpChildThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);
  int32_t Run() override;
};

// Makes the FTP workers for jobs of protocol 3.
void RegisterFtpWorkers(ProtocolWorkerFactory& factory);

}  // namespace Threads
