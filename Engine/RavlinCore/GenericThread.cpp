#include "RavlinCore/GenericThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "RavlinCore/EngineCommand.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/ProxyConnector.h"
#include "RavlinCore/WorkerResult.h"

namespace Threads {

namespace {

std::string HostAndPort(const std::string& host, long port) { return host + ":" + std::to_string(port); }

// A limited worker reads when its pace allows a block of this share of its budget per balancing period, or
// of kSmallestPacedRead when that is more: a few large reads and file writes a second, however low the limit.
constexpr int64_t kPaceSteps = 5;
constexpr int64_t kSmallestPacedRead = 4096;
// How long a limited worker left without a budget by the engine's shutdown waits at a time for its stop.
constexpr auto kStopWait = std::chrono::milliseconds(100);

// Where in its first block a newly limited worker starts: the golden ratio's multiples spread the workers'
// reads evenly over time, so that they do not all arrive at the same moment.
double NextPacePhase() {
  static std::atomic<uint32_t> workers{0};
  const double turn = static_cast<double>(workers.fetch_add(1, std::memory_order_relaxed)) * 0.6180339887498949;
  return turn - std::floor(turn);
}

std::chrono::steady_clock::duration PacingPeriod(const WorkerHost* manager) {
  const std::chrono::milliseconds tick = manager ? manager->Tick() : std::chrono::seconds(1);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(tick);
}

}  // namespace

GenericThread::GenericThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : secure(secure),
      jobId(jobId),
      job(job),
      settings(EngineSettings::Instance()->Snapshot()),
      manager(manager),
      pacingPeriod(PacingPeriod(manager)) {}

GenericThread::~GenericThread() = default;

int32_t GenericThread::ThreadBody() {
  job.SetGrowthAllowed(false);
  int32_t status;
  // A body that breaks its promise must still end the worker with a result, or its job would wait
  // for it forever; and an exception leaving the thread would end the whole process.
  try {
    status = Run();
  } catch (const Exceptions::ThreadException& e) {
    status = e.status;
  } catch (...) {
    status = Exceptions::STATUS_UNKNOWN_ERROR;
  }
  // A status that ends the job keeps it closed: a connection opened before the manager hears of the end
  // would otherwise carry on a job that has to fail (a stored file the server no longer has, say).
  if (ClassifyResult(status) != ResultClass::Critical) job.SetGrowthAllowed(true);
  CloseConnection();
  PostThreadEvent(Manager::COMMAND_WORKER_FINISHED, status);
  return 0;
}

int GenericThread::PostThreadEvent(int32_t code, int32_t value) {
  if (!manager) return -1;
  return manager->PostCommand(Manager::EngineCommand{code, value, jobId, threadNumber});
}

bool GenericThread::ShouldUseProxy(Protocol protocol) const {
  return settings->IsProxyEnabledFor(protocol) && !settings->IsBypassed(ConnectionParameters().server);
}

DownloadEntity GenericThread::ConnectionParameters() const { return job.ActiveParameters(); }

void GenericThread::Connect(const ACE_INET_Addr& address, Sockets::Generic_Socket_Stream& stream,
                            Sockets::Generic_Socket_Connector& connector, bool useProxy) {
  const DownloadEntity active = ConnectionParameters();
  if (!useProxy) {
    const std::string text = HostAndPort(active.server, address.get_port_number());
    job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_CONNECTING, text, 0);
    if (connector.connect(address, settings->connectTimeout, active.server) < 0) {
      const int error = errno;
      KAVO_THROW_THREAD(error, Exceptions::STATUS_CONNECT_ERROR);
    }
    job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_CONNECTED, text, 0);
    return;
  }

  // Used for this one connection; released on every way out.
  const std::unique_ptr<Proxy::ProxyConnector> proxy =
      Proxy::CreateProxyConnector(settings, ProtocolOf(active.protocol));
  if (!proxy) KAVO_THROW_THREAD(0, Exceptions::STATUS_NO_MATCH_PROXY_SETTINGS);
  proxyUser = proxy->user;
  proxyPassword = proxy->password;
  const std::string text = HostAndPort(proxy->host, proxy->port);
  job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_CONNECTING_PROXY, text, 0);
  if (proxy->Connect(address, connector, stream, active.server) != 1) {
    KAVO_THROW_THREAD(0, Exceptions::STATUS_CANT_CONNECT_TO_PROXY);
  }
  job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_CONNECTED_PROXY, text, 0);
}

size_t GenericThread::ReadSizeUnderLimit(size_t requested) {
  for (;;) {
    if (!speedLimited) return requested;
    int32_t left = budget;
    if (left <= 0) {
      // Only an overdrawn budget is cleared: a fresh one handed out meanwhile is used at once.
      if (!budget.compare_exchange_strong(left, 0)) continue;
      WaitForSpeedQuantum();
      // Made unlimited while waiting: the old budget no longer applies.
      if (!speedLimited) return requested;
      left = budget;
      if (left <= 0) {
        // Still nothing: the engine is shutting down and has woken every worker for good. A limited worker
        // reads nothing more until its stop arrives, however late, or it would fetch at full speed till then.
        if (stopRequested) return requested;
        Nap(std::chrono::steady_clock::now() + kStopWait, grants.load(std::memory_order_acquire));
        continue;
      }
    }
    const int32_t allowed = PacedAllowance(left, requested);
    if (allowed > 0) return std::min(requested, static_cast<size_t>(allowed));
    // The receive that follows sees the stop and reads nothing.
    if (stopRequested) return requested;
  }
}

int32_t GenericThread::PacedAllowance(int32_t left, size_t requested) {
  const auto now = std::chrono::steady_clock::now();
  const uint32_t grant = grants.load(std::memory_order_acquire);
  // More left than the paced budget began with can only be a newer budget: it sets the pace from now on.
  if (grant != pacedGrant || left > pacedSize) {
    pacedGrant = grant;
    pacedSize = left;
  }
  const int64_t fullBlock = std::max(kSmallestPacedRead, int64_t{pacedSize} / kPaceSteps);
  const int64_t wanted = std::max<int64_t>(1, static_cast<int64_t>(std::min<size_t>(requested, INT32_MAX)));
  const int64_t block = std::min({int64_t{left}, wanted, fullBlock});
  // The pace is a line that rises by the budget over each period, whenever the periods begin, so that reads
  // come evenly spaced across the manager's passes. A late wake-up is made up for, but time spent without
  // reading earns at most two blocks.
  const double period = static_cast<double>(std::max<int64_t>(1, pacingPeriod.count()));
  if (paceAt == std::chrono::steady_clock::time_point{}) {
    // Its own point in the first block, but never more than a step of the period away: a new connection's
    // answer is read soon, however low the limit.
    const double step = static_cast<double>(pacedSize) / static_cast<double>(kPaceSteps);
    paceCredit = std::max(static_cast<double>(block) * NextPacePhase(), static_cast<double>(block) - step);
  } else {
    paceCredit += static_cast<double>(pacedSize) * static_cast<double>((now - paceAt).count()) / period;
  }
  paceAt = now;
  paceCredit = std::min(paceCredit, 2.0 * static_cast<double>(fullBlock));
  if (paceCredit >= static_cast<double>(block)) {
    return static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(paceCredit)));
  }
  // Ahead of the pace: sleep until it allows the next block.
  const double wait = (static_cast<double>(block) - paceCredit) * period / static_cast<double>(pacedSize);
  Nap(now + std::chrono::steady_clock::duration(static_cast<int64_t>(wait) + 1), grant);
  return 0;
}

void GenericThread::Nap(std::chrono::steady_clock::time_point until, uint32_t grant) {
  std::unique_lock lock(napLock);
  napWake.wait_until(lock, until,
                     [&] { return stopRequested || !speedLimited || grants.load(std::memory_order_acquire) != grant; });
}

void GenericThread::WakeNap() {
  // Taking the lock orders the change before a sleeper's check of it, so the notice cannot fall between the two.
  { const std::lock_guard lock(napLock); }
  napWake.notify_all();
}

void GenericThread::GrantBudget(int32_t bytes) {
  budget = bytes;
  grants.fetch_add(1, std::memory_order_release);
  speedLimited = true;
  WakeNap();
}

void GenericThread::LiftBudget() {
  speedLimited = false;
  WakeNap();
}

int64_t GenericThread::TakeBytesSinceReport() {
  const int64_t bytes = bytesSinceReport.exchange(0);
  bytesLastPeriod = bytes;
  return bytes;
}

void GenericThread::NoteReceived(int64_t bytes) {
  bytesReceived += bytes;
  bytesSinceReport += bytes;
}

void GenericThread::ReplaceSockets(Sockets::SocketPair pair) {
  // The connector goes first: the old one refers to the old stream.
  connector = std::move(pair.connector);
  stream = std::move(pair.stream);
}

void GenericThread::ConsumeBudget(int64_t bytes) {
  if (speedLimited) paceCredit -= static_cast<double>(bytes);
  int32_t left = budget;
  int32_t next;
  do {
    next = speedLimited ? static_cast<int32_t>(std::max<int64_t>(left - bytes, 0)) : std::max(left, 0);
  } while (next != left && !budget.compare_exchange_weak(left, next));
}

void GenericThread::AllowGrowth(bool allowed) {
  job.SetGrowthAllowed(allowed);
  if (allowed && manager) manager->OnGrowthAllowed(jobId);
}

void GenericThread::WaitForSpeedQuantum() { job.SpeedEvent().wait(); }

void GenericThread::Stop(int32_t /*state*/) {
  stopRequested = true;
  WakeNap();
}

void GenericThread::CloseConnection() {
  if (stream) stream->close();
}

ssize_t GenericThread::ReceiveBlock(Sockets::Generic_Socket_Stream& stream, void* buffer, size_t size,
                                    const ACE_Time_Value& timeout) {
  // A stream that keeps asking to be tried again counts as silent: it fails once the time-out has
  // passed instead of keeping the worker spinning.
  const auto giveUp = std::chrono::steady_clock::now() + Sockets::AsDuration(timeout);
  while (!stopRequested) {
    // A close sets no error number: clear it, so that the end of the data carries 0 and not the
    // leftover of some earlier call.
    errno = 0;
    const ssize_t n = stream.recv(buffer, size, timeout);
    if (n > 0) return n;
    const int error = errno;
    if (n == 0) KAVO_THROW_THREAD(error, Exceptions::STATUS_DONE);
    const bool tryAgain = error == EAGAIN || error == EWOULDBLOCK;
    if (!tryAgain || std::chrono::steady_clock::now() >= giveUp) {
      KAVO_THROW_THREAD(error, Exceptions::STATUS_RECEIVE_ERROR);
    }
  }
  return 0;
}

}  // namespace Threads
