#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

FtpResumedThread::FtpResumedThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : FtpParentThread(secure, manager, job, jobId) {}

int32_t FtpResumedThread::Run() {
  const int32_t status = RunSteps([this] {
    parameters = job.ActiveParameters();
    const ObjectInfo object = Examine();
    if (!object.listed) {
      SetResumable(false);
    } else if (object.size > 0 && object.size != job.ExpectedSize()) {
      // Another file now: its bytes would not fit the ones already stored.
      KAVO_THROW_THREAD(0, Exceptions::STATUS_RESUMING_FILES_MISMATCH, "the remote file's size changed");
    }
    if (!job.AcquireSegment(ThreadNumber(), position, remaining)) {
      KAVO_THROW_THREAD(0, Exceptions::STATUS_FTP_NO_SEGMENT);
    }
    if (!StopRequested()) ContinueSegment();
  });
  // A range the transfer did not finish stays for another connection.
  job.ReleaseSegment(ThreadNumber());
  return End(status);
}

}  // namespace Threads
