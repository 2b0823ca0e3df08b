#include <boost/date_time/posix_time/conversion.hpp>

#include <ctime>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpDate.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

using namespace EventsHandling;
using namespace Exceptions;

int32_t HttpParentThread::Run() {
  int32_t status = STATUS_DONE;
  try {
    job.PostLogMessage(threadNumber, JOBLOG_WORKER_STARTED, {}, 0);
    std::string body;
    SendRequest(body);
    NoteRemoteDate();
    if (stopRequested) {
      status = STATUS_STOPPED;
    } else {
      job.PostLogMessage(threadNumber, JOBLOG_OPENING_FILE, job.ActiveParameters().targetPath, 0);
      const FileIO::FileRef file = job.OpenFile(true);
      // The file starts again from 0: ranges an earlier run left are void, and so is the version they were of.
      job.ClearSegments();
      NoteValidator();
      position = 0;
      if (contentLength < 1) {
        job.resumable = false;
        PostDownloadupState(false);
        remaining = -1;
        job.AddSegment(threadNumber, 0, -1);
      } else {
        job.PostSizeKnown(contentLength);
        remaining = contentLength;
        job.SetExpectedSize(contentLength);
        job.resumable = !chunked;
        PostDownloadupState(!chunked);
        job.AddSegment(threadNumber, 0, contentLength);
        // A claimed size is not taken on trust: the file grows only as bytes arrive.
        job.CheckRoomFor(contentLength);
      }
      if (!responseContentType.empty()) {
        job.SetContentType(responseContentType);
        job.Handler().OnStateContentTypeUpdated(static_cast<uint32_t>(jobId), responseContentType);
      }
      if (!body.empty()) WriteBody(body.data(), body.size());
      AllowGrowth(true);
      status = DownloadLoop(contentLength != 0);
    }
  } catch (const ThreadException& e) {
    status = Failed(e.status, e.errorCode);
    if (status == STATUS_RECEIVE_ERROR && stopRequested) status = STATUS_STOPPED;
  } catch (...) {
    status = Failed(STATUS_UNKNOWN_ERROR, 0);
  }
  LogEnd();
  return status;
}

void HttpParentThread::NoteRemoteDate() {
  const auto value = response->Field("Last-Modified");
  const boost::posix_time::ptime date =
      value ? ParseHttpDate(*value) : boost::posix_time::ptime(boost::posix_time::not_a_date_time);
  if (date.is_not_a_date_time()) {
    job.UpdateActiveParameters([](DownloadEntity& p) { p.remoteDateUnknown = true; });
    return;
  }
  job.SetRemoteDate(date);
  struct tm broken = boost::posix_time::to_tm(date);
  broken.tm_isdst = -1;
  job.Handler().OnRemoteDateKnown(static_cast<uint32_t>(jobId), broken);
}

void HttpParentThread::NoteValidator() {
  const std::string validator = response->Validator();
  job.SetValidator(validator);
  job.Handler().OnRemoteValidatorKnown(static_cast<uint32_t>(jobId), validator);
}

}  // namespace Threads
