#include "RavlinCore/GenericThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "RavlinCore/EngineCommand.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/ProxyConnector.h"
#include "RavlinCore/ThreadManager.h"

namespace Threads {

namespace {

std::string HostAndPort(const std::string& host, long port) { return host + ":" + std::to_string(port); }

std::chrono::steady_clock::duration AsDuration(const ACE_Time_Value& value) {
  return std::chrono::seconds(value.sec()) + std::chrono::microseconds(value.usec());
}

}  // namespace

GenericThread::GenericThread(bool secure, Manager::ThreadManager* manager, Manager::JobContext& job, int32_t jobId)
    : secure(secure), manager(manager), jobId(jobId), job(job), settings(EngineSettings::Instance()->Snapshot()) {}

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
  job.SetGrowthAllowed(true);
  CloseConnection();
  PostThreadEvent(Manager::COMMAND_WORKER_FINISHED, status);
  return 0;
}

int GenericThread::PostThreadEvent(int32_t code, int32_t value) {
  if (!manager) return -1;
  return manager->PostCommand(Manager::EngineCommand{code, value, jobId, threadNumber});
}

bool GenericThread::ShouldUseProxy(int protocol) const {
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
  const std::unique_ptr<Proxy::ProxyConnector> proxy = Proxy::CreateProxyConnector(settings, active.protocol);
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
  if (!speedLimited) return requested;
  int32_t left = budget;
  if (left <= 0) {
    // Only an overdrawn budget is cleared: a fresh one handed out meanwhile stays.
    budget.compare_exchange_strong(left, 0);
    WaitForSpeedQuantum();
    // Made unlimited while waiting: the old budget no longer applies.
    if (!speedLimited) return requested;
    left = budget;
  }
  const size_t allowed = left > 0 ? static_cast<size_t>(left) : 0;
  const size_t n = std::min(requested, allowed);
  return n != 0 ? n : requested;
}

void GenericThread::WaitForSpeedQuantum() { job.SpeedEvent().wait(); }

void GenericThread::Stop(int32_t /*state*/) { stopRequested = true; }

void GenericThread::CloseConnection() {
  if (stream) stream->close();
}

ssize_t GenericThread::ReceiveBlock(Sockets::Generic_Socket_Stream& stream, void* buffer, size_t size,
                                    const ACE_Time_Value& timeout) {
  // A stream that keeps asking to be tried again counts as silent: it fails once the time-out has
  // passed instead of keeping the worker spinning.
  const auto giveUp = std::chrono::steady_clock::now() + AsDuration(timeout);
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
