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
  try {
    job.PostLogMessage(threadNumber, JOBLOG_WORKER_STARTED, {}, 0);
    useRange = false;
    std::string body;
    SendRequest(body);
    job.PostLogMessage(threadNumber, JOBLOG_CONNECTION_CLOSED, {}, 0);
    stream->close();
    job.PostLogMessage(threadNumber, JOBLOG_CHECKING_SIZE, {}, 0);
    const std::string storedType = job.ContentType();
    if (contentLength != job.expectedSize || response->NamesOtherVersion(job.Validator())) {
      status = STATUS_RESUMING_FILES_MISMATCH;
    } else if (!storedType.empty() && storedType != responseContentType) {
      status = STATUS_CONTENT_TYPE_MISMATCH;
    } else {
      useRange = true;
      SendRequest(body);
      status = FetchRange(body);
    }
  } catch (const ThreadException& e) {
    status = RangeFailed(e.status, e.errorCode);
  } catch (...) {
    status = Failed(STATUS_UNKNOWN_ERROR, 0);
  }
  // A refused range has made the job start again from 0; otherwise what is left decides.
  if (status != STATUS_DOWNLOADUP_NO) {
    const bool free = job.FreeSegmentCount() > 0;
    job.resumable = free;
    PostDownloadupState(free);
  }
  LogEnd();
  return status;
}

}  // namespace Threads
