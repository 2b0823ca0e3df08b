#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/GenericThread.h"
#include "RavlinCore/HttpExchange.h"
#include "RavlinCore/ReceiveBuffer.h"
#include "RavlinCore/WorkerFactory.h"

namespace Threads {

// Starts a job from offset 0: asks for the whole file, learns its size and type, creates the file at
// its full size and downloads until its range is done. Also the base of the other HTTP workers, with
// the dialogue they share (HttpDialogue.cpp): request, response header, redirects and the body with
// chunked decoding.
class HttpParentThread : public GenericThread {
 public:
  // secure: the job is HTTPS.
  HttpParentThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);

  int32_t Run() override;
  // Which of its job's workers this one is.
  virtual WorkerRole Role() const { return WorkerRole::Parent; }

  // Connects, sends one request, reads the answer and follows redirects; returns only for a 2xx answer,
  // with the body bytes that came with its header. Failures raise Exceptions::ThreadException.
  void SendRequest(std::string& body);
  // Reads the header of the answer to the request just sent: its status code (0 when the status line is
  // not one), the bytes after it in body and the header itself in header.
  int32_t ReadResponseHeader(std::string& body, std::string& header);
  // Rewrites the job's parameters for a 3xx answer, or raises the status that ends the worker. Only the
  // parent asks the application which cookies go to the new address.
  void FollowRedirect(int32_t code);
  // Writes received body bytes at the worker's position, decoded when chunked and never past the end
  // of its segment, and moves the segment on; returns the bytes written.
  int64_t WriteBody(const char* bytes, size_t length);
  // The common request headers; host is the Host value. The resumed and child workers add a Range.
  virtual void BuildRequestHeaders(std::string& request, const std::string& host,
                                   const std::vector<std::string>& cookies);

 protected:
  // Logs the worker's start and runs its steps, which give its status. What they raise gives the segment
  // up and becomes the job's last error code; its status stands, but a failed receive ends a stopped
  // parent as stopped, and a ranged worker whose connection was closed under it (EBADF) as done. Any
  // other exception gives STATUS_UNKNOWN_ERROR.
  int32_t RunSteps(const std::function<int32_t()>& steps);
  // Logs the worker's end; the status Run returns.
  int32_t End(int32_t status);
  // The download loop: receives and writes until the range is done (size known), the body has ended,
  // or a stop; returns STATUS_DONE or STATUS_STOPPED.
  int32_t DownloadLoop(bool sizeKnown);
  // Takes the worker's segment on the first ranged request and adds its Range header, with If-Range when
  // the job knows which version of the file its bytes are from.
  void AppendRange(std::string& request);
  // A ranged answer is usable only as 206 for exactly the offset asked for, of the file the job knows.
  bool AcceptRange() const;
  // The rest of a ranged request once its header is in: a refused answer writes nothing, leaves the range
  // free and stops the job from growing (STATUS_DOWNLOADUP_NO); an accepted one is written from the
  // worker's position to the end of its segment.
  int32_t FetchRange(const std::string& body);
  // Gives the worker's segment up, notes errorCode and returns status.
  int32_t Failed(int32_t status, int32_t errorCode);
  void PostDownloadupState(bool state);

  // The parameters of the request being made, so that another worker's redirect cannot change the
  // server between its resolution and its connection.
  DownloadEntity ConnectionParameters() const override { return requestParameters; }

  // The request being made and its answer.
  HttpExchange exchange;
  // The last Content-Type this worker was given.
  std::string responseContentType;

 private:
  // Creates the sockets and connects for the request P describes: to the server, resolved here, or to
  // its proxy, which resolves it; through a proxy an HTTPS request gets its tunnel and TLS over it.
  void OpenConnection(const DownloadEntity& P);
  void OpenTunnel(const DownloadEntity& P);
  void SendText(const std::string& request);
  // What a 2xx answer tells: length, coding, type and file name.
  void TakeAnswer();
  void NoteRemoteDate();
  // The job's bytes are from the version of the file this answer names.
  void NoteValidator();

  // The request being sent: a copy of the active parameters.
  DownloadEntity requestParameters;
  // The request names the whole URL to an HTTP proxy (not through a tunnel).
  bool proxyForm = false;
  // The worker owns a segment: a redirected ranged request asks for the same one again.
  bool segmentTaken = false;
  // Every address this worker was redirected to.
  std::vector<std::string> redirectHistory;
  ReceiveBuffer receiveBuffer;
  std::string decoded;
};

// Continues a stored download: a Range request for one stored segment, whose answer must be of the
// stored file's size, version and type.
class HttpResumedThread : public HttpParentThread {
 public:
  HttpResumedThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);

  int32_t Run() override;
  WorkerRole Role() const override { return WorkerRole::Resumed; }
  void BuildRequestHeaders(std::string& request, const std::string& host,
                           const std::vector<std::string>& cookies) override;

 private:
  // STATUS_DONE, or the status that refuses an answer of another file than the stored one.
  int32_t StoredFileMismatch() const;
};

// Fetches one segment of a job whose size is known, with a Range request.
class HttpChildThread : public HttpParentThread {
 public:
  HttpChildThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);

  int32_t Run() override;
  WorkerRole Role() const override { return WorkerRole::Child; }
  void BuildRequestHeaders(std::string& request, const std::string& host,
                           const std::vector<std::string>& cookies) override;
};

// Makes the HTTP workers for HTTP and HTTPS jobs.
void RegisterHttpWorkers(ProtocolWorkerFactory& factory);

}  // namespace Threads
