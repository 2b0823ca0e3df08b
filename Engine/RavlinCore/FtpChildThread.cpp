#include <string>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

FtpChildThread::FtpChildThread(bool secure, Manager::ThreadManager* manager, Manager::JobContext& job,
                               int32_t jobId)
    : FtpParentThread(secure, manager, job, jobId) {
  name = "FtpChildThread";
}

int32_t FtpChildThread::Run() {
  int32_t status = Exceptions::STATUS_DONE;
  try {
    parameters = job.ActiveParameters();
    Login();
    DrainReplies();
    SetBinaryMode();
    if (!stopRequested) {
      if (!job.AcquireSegment(threadNumber, position, remaining)) {
        KAVO_THROW_THREAD(0, Exceptions::STATUS_DONE, "no segment to take");
      }
      const FileIO::FileRef file = job.OpenFile(false);
      EnterPassiveMode();
      SendCommand("REST", std::to_string(position), true);
      const int32_t restCode = WaitRestReply();
      if (restCode != 350 && !stopRequested) {
        KAVO_THROW_THREAD(restCode, Exceptions::STATUS_DOWNLOADUP_NO, "the server cannot serve the segment");
      }
      const int32_t accepted = Retrieve();
      job.SetGrowthAllowed(true);
      if (!stopRequested) TransferLoop(accepted);
    }
  } catch (const Exceptions::ThreadException& e) {
    status = e.status;
    job.lastErrorCode = e.errorCode;
  } catch (...) {
    status = Exceptions::STATUS_UNKNOWN_ERROR;
  }
  // A range the transfer did not finish stays for another connection.
  job.ReleaseSegment(threadNumber);
  LogEnd();
  return stopRequested ? Exceptions::STATUS_STOPPED : status;
}

}  // namespace Threads
