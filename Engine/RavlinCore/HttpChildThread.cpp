#include <cerrno>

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
    if (!AcceptRange()) {
      // The split is dropped before a byte is written; the job grows no further.
      job.ReleaseSegment(threadNumber);
      job.resumable = false;
      PostDownloadupState(false);
      status = STATUS_DOWNLOADUP_NO;
    } else {
      const FileIO::FileRef file = job.OpenFile(false);
      // Also when nothing came with the header: the first advance makes the split real.
      WriteBody(body.data(), body.size());
      job.SetGrowthAllowed(true);
      status = stopRequested ? Failed(STATUS_STOPPED, 0) : DownloadLoop(true);
    }
  } catch (const ThreadException& e) {
    status = Failed(e.status, e.errorCode);
    // The connection was closed under the receive.
    if (status == STATUS_RECEIVE_ERROR && e.errorCode == EBADF) status = STATUS_DONE;
  } catch (...) {
    status = Failed(STATUS_UNKNOWN_ERROR, 0);
  }
  LogEnd();
  return status;
}

}  // namespace Threads
