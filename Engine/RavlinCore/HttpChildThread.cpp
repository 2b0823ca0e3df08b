#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

using namespace EventsHandling;
using namespace Exceptions;

HttpChildThread::HttpChildThread(bool secure, Manager::ThreadManager* manager, Manager::JobContext& job,
                                 int32_t jobId)
    : HttpParentThread(secure, manager, job, jobId) {
  name = "HttpChildThread";
}

void HttpChildThread::BuildRequestHeaders(std::string& request, const std::string& host,
                                          const std::vector<std::string>& cookies) {
  HttpParentThread::BuildRequestHeaders(request, host, cookies);
  AppendRange(request);
}

int32_t HttpChildThread::Run() {
  int32_t status = STATUS_DONE;
  try {
    job.PostLogMessage(threadNumber, JOBLOG_WORKER_STARTED, {}, 0);
    std::string body;
    SendRequest(body);
    status = FetchRange(body);
  } catch (const ThreadException& e) {
    status = RangeFailed(e.status, e.errorCode);
  } catch (...) {
    status = Failed(STATUS_UNKNOWN_ERROR, 0);
  }
  LogEnd();
  return status;
}

}  // namespace Threads
