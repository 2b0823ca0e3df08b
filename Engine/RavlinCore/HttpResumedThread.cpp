#include <cerrno>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

using namespace EventsHandling;
using namespace Exceptions;

HttpResumedThread::HttpResumedThread(bool secure, Manager::ThreadManager* manager, Manager::JobContext& job,
                                     int32_t jobId)
    : HttpParentThread(secure, manager, job, jobId) {
  name = "HttpResumedThread";
}

void HttpResumedThread::BuildRequestHeaders(std::string& request, const std::string& host,
                                            const std::vector<std::string>& cookies) {
  HttpParentThread::BuildRequestHeaders(request, host, cookies);
  if (useRange) AppendRange(request);
}

int32_t HttpResumedThread::Run() {
  int32_t status = STATUS_DONE;
  // The server no longer serves the stored ranges: the job must start again from 0.
  bool rangesRefused = false;
  try {
    job.PostLogMessage(threadNumber, JOBLOG_WORKER_STARTED, {}, 0);
    useRange = false;
    std::string body;
    SendRequest(body);
    job.PostLogMessage(threadNumber, JOBLOG_CONNECTION_CLOSED, {}, 0);
    stream->close();
    job.PostLogMessage(threadNumber, JOBLOG_CHECKING_SIZE, {}, 0);
    const std::string storedType = job.ContentType();
    if (contentLength != job.expectedSize) {
      status = STATUS_RESUMING_FILES_MISMATCH;
    } else if (!storedType.empty() && storedType != responseContentType) {
      status = STATUS_CONTENT_TYPE_MISMATCH;
    } else {
      useRange = true;
      SendRequest(body);
      if (!AcceptRange()) {
        rangesRefused = true;
        job.ReleaseSegment(threadNumber);
        job.resumable = false;
        PostDownloadupState(false);
        status = STATUS_DOWNLOADUP_NO;
      } else if (stopRequested) {
        status = Failed(STATUS_STOPPED, 0);
      } else {
        const FileIO::FileRef file = job.OpenFile(false);
        // Also when nothing came with the header: the first advance takes the segment for good.
        WriteBody(body.data(), body.size());
        job.SetGrowthAllowed(true);
        status = stopRequested ? Failed(STATUS_STOPPED, 0) : DownloadLoop(true);
      }
    }
  } catch (const ThreadException& e) {
    status = Failed(e.status, e.errorCode);
    // The connection was closed under the receive.
    if (status == STATUS_RECEIVE_ERROR && e.errorCode == EBADF) status = STATUS_DONE;
  } catch (...) {
    status = Failed(STATUS_UNKNOWN_ERROR, 0);
  }
  if (!rangesRefused) {
    const bool free = job.FreeSegmentCount() > 0;
    job.resumable = free;
    PostDownloadupState(free);
  }
  LogEnd();
  return status;
}

}  // namespace Threads
