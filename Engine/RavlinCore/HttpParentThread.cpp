/*
 * Drives a download that starts at the first byte: the request goes out, the answer's date and
 * validator are noted, the file is opened, the job learns the size and gets one segment, and the
 * body is then received. The exchange member carries the answer between these steps, so what reads
 * it must run after SendRequest. Run hands the steps to RunSteps, which turns exceptions into a
 * status, and End logs the finish. The last function registers one maker of parent, resumed and
 * child workers for both HTTP and HTTPS.
 */
#include <boost/date_time/posix_time/conversion.hpp>

#include <cerrno>
#include <ctime>
#include <memory>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpDate.h"
#include "RavlinCore/HttpThread.h"
#include "RavlinCore/JobContext.h"
#include "RavlinCore/Protocol.h"

namespace Threads {

using namespace EventsHandling;
using namespace Exceptions;

HttpParentThread::HttpParentThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : GenericThread(secure, manager, job, jobId), receiveBuffer(kReceiveBlockSize) {}

int32_t HttpParentThread::Run() {
  return End(RunSteps([this]() -> int32_t {
    std::string body;
    SendRequest(body);
    NoteRemoteDate();
    // A stop seen here returns before the file is opened and the old ranges are cleared.
    if (StopRequested()) return STATUS_STOPPED;
    job.PostLogMessage(ThreadNumber(), JOBLOG_OPENING_FILE, job.ActiveParameters().targetPath, 0);
    const FileIO::FileRef file = job.OpenFile(true);
    // The file starts again from 0: ranges an earlier run left are void, and so is the version they were of.
    job.ClearSegments();
    // Must follow ClearSegments, which voids the old version; the other way round, the new
    // validator would be lost.
    NoteValidator();
    position = 0;
    const int64_t contentLength = exchange.contentLength;
    const bool chunked = exchange.chunked;
    // A missing length arrives as 0. The end is then open: -1 stands for both the remaining bytes
    // and the segment's end, and the job is marked not resumable.
    if (contentLength < 1) {
      job.SetResumable(false);
      PostDownloadupState(false);
      remaining = -1;
      job.AddSegment(ThreadNumber(), 0, -1);
    } else {
      job.PostSizeKnown(contentLength);
      remaining = contentLength;
      job.SetExpectedSize(contentLength);
      job.SetResumable(!chunked);
      PostDownloadupState(!chunked);
      job.AddSegment(ThreadNumber(), 0, contentLength);
      // A claimed size is not taken on trust: the file grows only as bytes arrive.
      job.CheckRoomFor(contentLength);
    }
    if (!responseContentType.empty()) {
      job.SetContentType(responseContentType);
      job.Handler().OnStateContentTypeUpdated(static_cast<uint32_t>(jobId), responseContentType);
    }
    // Body bytes that SendRequest already took in come before those the loop will receive, so they
    // are written first.
    if (!body.empty()) WriteBody(body.data(), body.size());
    AllowGrowth(true);
    return DownloadLoop(contentLength != 0);
  }));
}

int32_t HttpParentThread::RunSteps(const std::function<int32_t()>& steps) {
  try {
    job.PostLogMessage(ThreadNumber(), JOBLOG_WORKER_STARTED, {}, 0);
    return steps();
  } catch (const ThreadException& e) {
    // Failed runs before the cases are told apart, so the segment is released even when the result
    // becomes STATUS_STOPPED or STATUS_DONE.
    const int32_t status = Failed(e.status, e.errorCode);
    if (status != STATUS_RECEIVE_ERROR) return status;
    if (Role() == WorkerRole::Parent) return StopRequested() ? STATUS_STOPPED : status;
    // Closed under the receive: the ranged worker's normal end.
    return e.errorCode == EBADF ? STATUS_DONE : status;
  } catch (...) {
    return Failed(STATUS_UNKNOWN_ERROR, 0);
  }
}

int32_t HttpParentThread::Failed(int32_t status, int32_t errorCode) {
  job.ReleaseSegment(ThreadNumber());
  job.SetLastErrorCode(errorCode);
  return status;
}

int32_t HttpParentThread::End(int32_t status) {
  job.PostLogMessage(ThreadNumber(), JOBLOG_CONNECTION_CLOSED, {}, 0);
  job.PostLogMessage(ThreadNumber(), JOBLOG_WORKER_FINISHED, {}, 0);
  return status;
}

// A missing field and an unreadable date end the same way: remoteDateUnknown is set, and neither
// SetRemoteDate nor the handler is called.
void HttpParentThread::NoteRemoteDate() {
  const auto value = exchange.response->Field("Last-Modified");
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

// An answer with no usable validator passes on an empty string, which NamesOtherVersion later
// takes as nothing to compare.
void HttpParentThread::NoteValidator() {
  const std::string validator = exchange.response->Validator();
  job.SetValidator(validator);
  job.Handler().OnRemoteValidatorKnown(static_cast<uint32_t>(jobId), validator);
}

void RegisterHttpWorkers(ProtocolWorkerFactory& factory) {
  const auto maker = [](WorkerRole role, bool secure, WorkerHost& manager,
                        Manager::JobContext& job) -> std::shared_ptr<GenericThread> {
    switch (role) {
      case WorkerRole::Parent:
        return std::make_shared<HttpParentThread>(secure, &manager, job, job.jobId);
      case WorkerRole::Resumed:
        return std::make_shared<HttpResumedThread>(secure, &manager, job, job.jobId);
      case WorkerRole::Child:
        return std::make_shared<HttpChildThread>(secure, &manager, job, job.jobId);
    }
    return nullptr;
  };
  factory.Register(PROTOCOL_HTTP, maker);
  factory.Register(PROTOCOL_HTTPS, maker);
}

}  // namespace Threads
