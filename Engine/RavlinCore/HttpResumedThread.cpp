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
  AppendRange(request);
}

int32_t HttpResumedThread::StoredFileMismatch() const {
  const ResponseHeader& response = *exchange.response;
  // The whole file's size: a part tells it in its range (unless it says "*"), a whole answer in its length.
  int64_t size = exchange.contentLength;
  if (response.StatusCode() == 206) {
    const auto range = response.Range();
    size = range ? range->total : -1;
  }
  if ((size != -1 && size != job.ExpectedSize()) || response.NamesOtherVersion(job.Validator())) {
    return STATUS_RESUMING_FILES_MISMATCH;
  }
  const std::string storedType = job.ContentType();
  if (!storedType.empty() && storedType != responseContentType) return STATUS_CONTENT_TYPE_MISMATCH;
  return STATUS_DONE;
}

int32_t HttpResumedThread::Run() {
  const int32_t status = RunSteps([this]() -> int32_t {
    // The first request asks only for what the job lacks; its answer is checked against the stored file.
    std::string body;
    SendRequest(body);
    job.PostLogMessage(ThreadNumber(), JOBLOG_CHECKING_SIZE, {}, 0);
    // An answer that names no type is taken as of the type the job knows.
    if (!exchange.response->Field("Content-Type")) responseContentType = job.ContentType();
    if (const int32_t mismatch = StoredFileMismatch(); mismatch != STATUS_DONE) {
      job.ReleaseSegment(ThreadNumber());
      return mismatch;
    }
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
