#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

FtpChildThread::FtpChildThread(bool secure, WorkerHost* manager, Manager::JobContext& job, int32_t jobId)
    : FtpParentThread(secure, manager, job, jobId) {}

int32_t FtpChildThread::Run() {
  const int32_t status = RunSteps([this] {
    parameters = job.ActiveParameters();
    // The run's first connection logged in with the same login: a refusal here is the server's limit on
    // connections, which a later connection may pass.
    Login(Exceptions::STATUS_FTP_LOGIN_DENIDED);
    DrainReplies();
    SetBinaryMode();
    if (StopRequested()) return;
    if (!job.AcquireSegment(ThreadNumber(), position, remaining)) {
      KAVO_THROW_THREAD(0, Exceptions::STATUS_DONE, "no segment to take");
    }
    ContinueSegment();
  });
  // A range the transfer did not finish stays for another connection.
  job.ReleaseSegment(ThreadNumber());
  return End(status);
}

}  // namespace Threads
