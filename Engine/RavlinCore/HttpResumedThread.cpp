#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

using namespace EventsHandling;
using namespace Exceptions;

HttpResumedThread::HttpResumedThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : HttpParentThread(secure, manager, job, jobId) {}

void HttpResumedThread::BuildRequestHeaders(std::string& request, const std::string& host,
                                            const std::vector<std::string>& cookies) {
  HttpParentThread::BuildRequestHeaders(request, host, cookies);
  if (useRange) AppendRange(request);
}

int32_t HttpResumedThread::Run() {
  const int32_t status = RunSteps([this]() -> int32_t {
    useRange = false;
    std::string body;
    SendRequest(body);
    job.PostLogMessage(ThreadNumber(), JOBLOG_CONNECTION_CLOSED, {}, 0);
    stream->close();
    job.PostLogMessage(ThreadNumber(), JOBLOG_CHECKING_SIZE, {}, 0);
    const std::string storedType = job.ContentType();
    if (exchange.contentLength != job.ExpectedSize() || exchange.response->NamesOtherVersion(job.Validator())) {
      return STATUS_RESUMING_FILES_MISMATCH;
    }
    if (!storedType.empty() && storedType != responseContentType) return STATUS_CONTENT_TYPE_MISMATCH;
    useRange = true;
    SendRequest(body);
    return FetchRange(body);
  });
  // A refused range has made the job start again from 0; otherwise what is left decides.
  if (status != STATUS_DOWNLOADUP_NO) {
    const bool free = job.FreeSegmentCount() > 0;
    job.SetResumable(free);
    PostDownloadupState(free);
  }
  return End(status);
}

}  // namespace Threads
