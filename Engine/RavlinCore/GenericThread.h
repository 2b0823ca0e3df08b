#pragma once

#include <ace/INET_Addr.h>
#include <ace/Time_Value.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "RavlinCore/DownloadEntity.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/JobWorker.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketFactory.h"
#include "RavlinCore/SocketStream.h"
#include "RavlinCore/WorkerHost.h"

namespace Manager {
class JobContext;
}

namespace Threads {

// The base of every worker: one transfer connection of a job, run on a thread of its own.
// What other threads do with a worker goes through its public operations (the job's through
// Manager::JobWorker); the fields are the worker's own thread's, and the worker classes' through the
// protected ones.
class GenericThread : public Manager::JobWorker {
 public:
  // manager: where the result is posted; a worker without one posts nothing. The engine settings
  // are read once here, so a worker never sees them change under its connection.
  GenericThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId);
  GenericThread(const GenericThread&) = delete;
  GenericThread& operator=(const GenericThread&) = delete;
  ~GenericThread() override;

  // The download body of each worker class: returns a WorkerStatus and never lets an exception out.
  virtual int32_t Run() = 0;
  // Opens the connection of stream through connector to address, directly or through the proxy the
  // settings choose for the active protocol; posts the connection log events. Failures raise
  // Exceptions::ThreadException.
  virtual void Connect(const ACE_INET_Addr& address, Sockets::Generic_Socket_Stream& stream,
                       Sockets::Generic_Socket_Connector& connector, bool useProxy);
  // Blocks until the thread manager hands out new byte budgets (or shuts down).
  virtual void WaitForSpeedQuantum();
  // Any thread: the worker sees the request at its next check. The state is not used here.
  void Stop(int32_t state) override;
  virtual void CloseConnection();

  // Bytes asked of the connection per receive (less under a speed limit): large enough that a fast
  // connection costs few system calls and few file writes.
  static constexpr size_t kReceiveBlockSize = 256 * 1024;

  // The entry of the worker's thread: runs the body and posts the result to the manager. Returns 0.
  int32_t ThreadBody();
  // Posts {code, value, jobId, threadNumber} to the manager's command queue, waiting while it is full.
  // -1 when nothing could be posted (no manager, or the queue refused it).
  int PostThreadEvent(int32_t code, int32_t value);
  // The active server must not be in the bypass list (exact match).
  bool ShouldUseProxy(Protocol protocol) const;
  // How much to receive now so as to keep within the byte budget; waits for a new budget when it is spent.
  // A budget is spread over most of the balancing period rather than taken in one burst at its start,
  // so that a limit holds over any second and not just on average; in a few large blocks with a sleep
  // between them, so that a limited worker costs little CPU.
  size_t ReadSizeUnderLimit(size_t requested);
  // Takes received bytes off the budget, which never goes below 0 while the worker is limited; an
  // unlimited worker's overdrawn budget is cleared. Safe against a budget granted meanwhile: the bytes
  // then come off the new one.
  void ConsumeBudget(int64_t bytes);
  // The worker's connection is set up (allowed) or cannot be continued elsewhere (not allowed): tells the
  // job whether it may gain a further connection, and when it may, lets the manager add one at once.
  void AllowGrowth(bool allowed);
  // One block: the bytes received, or 0 when the worker was told to stop. The peer's close raises
  // status 0 (the normal end of data), any other failure status 5.
  ssize_t ReceiveBlock(Sockets::Generic_Socket_Stream& stream, void* buffer, size_t size,
                       const ACE_Time_Value& timeout);

  // What the job and the manager's passes do with the worker, from their threads.
  int32_t ThreadNumber() const final { return threadNumber; }
  void SetThreadNumber(int32_t number) final { threadNumber = number; }
  bool StopRequested() const final { return stopRequested; }
  // A new budget also limits the worker; the pace starts again with it.
  void GrantBudget(int32_t bytes) final;
  void LiftBudget() final;
  // Also keeps the bytes taken as the last period's.
  int64_t TakeBytesSinceReport() final;

  bool SpeedLimited() const { return speedLimited; }
  // Bytes the worker may still receive in the current speed quantum.
  int32_t Budget() const { return budget; }
  int64_t BytesLastPeriod() const { return bytesLastPeriod; }

 protected:
  // What the current connection is made for: its server (name, bypass test, log text) and protocol
  // (proxy choice). The job's active parameters, unless the worker class keeps its own copy.
  virtual DownloadEntity ConnectionParameters() const;
  // Bytes written for the job: counted in bytesReceived and in the next progress report.
  void NoteReceived(int64_t bytes);
  // Takes a new control pair (Sockets::CreateSockets); the old one is released.
  void ReplaceSockets(Sockets::SocketPair pair);

  // TLS wanted: the job is HTTPS, or the FTP job's isSecureFtp.
  const bool secure;
  // The current connection goes through a proxy.
  bool useProxy = false;
  // The credentials of the proxy connector used for the current connection.
  std::string proxyUser;
  std::string proxyPassword;
  // The control connection.
  std::shared_ptr<Sockets::Generic_Socket_Stream> stream;
  std::shared_ptr<Sockets::Generic_Socket_Connector> connector;
  // The job server's resolved address and port.
  ACE_INET_Addr serverAddress;
  const int32_t jobId;
  // File offset of the next byte to write and bytes left in the segment (-1 unknown): copies of the
  // worker's segment.
  int64_t position = 0;
  int64_t bytesReceived = 0;
  int64_t remaining = 0;
  Manager::JobContext& job;
  // The engine settings as they were when the worker was made.
  const std::shared_ptr<const EngineSettingsValues> settings;

 private:
  // How much of budget `left` the pace allows now; 0 after a sleep when the worker is ahead of it. Waits for
  // a whole block, or for `requested` when that is less.
  int32_t PacedAllowance(int32_t left, size_t requested);
  // Sleeps until `until`, or less when the worker is stopped, its limit is lifted or a budget after `grant`
  // is granted.
  void Nap(std::chrono::steady_clock::time_point until, uint32_t grant);
  // Ends a Nap early: the worker's own thread sees the change now.
  void WakeNap();

  WorkerHost* const manager;
  // -1 until the job registers the worker.
  int32_t threadNumber = -1;
  // The worker must keep within `budget` until the next balancing pass.
  std::atomic<bool> speedLimited{false};
  // Never cleared: a stopped worker ends.
  std::atomic<bool> stopRequested{false};
  // The worker subtracts what it receives, the balancing pass replaces it.
  std::atomic<int32_t> budget{0};
  // Received since the last progress report, and in the period the last report took.
  std::atomic<int64_t> bytesSinceReport{0};
  std::atomic<int64_t> bytesLastPeriod{0};
  // The manager's balancing period: each budget is paced over one.
  const std::chrono::steady_clock::duration pacingPeriod;
  // Counts the budgets granted, so that the worker sees when a new one begins.
  std::atomic<uint32_t> grants{0};
  // Wake a napping worker from the threads that stop it or change its budget.
  std::mutex napLock;
  std::condition_variable napWake;
  // The budget the worker is pacing (which grant and how large it was), the bytes its pace allows now and
  // when that was worked out. The worker's own thread only.
  uint32_t pacedGrant = 0;
  int32_t pacedSize = 0;
  double paceCredit = 0;
  std::chrono::steady_clock::time_point paceAt;
};

}  // namespace Threads
