#include <string>

#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

FtpResumedThread::FtpResumedThread(bool secure, Manager::ThreadManager* manager, Manager::JobContext& job,
                                   int32_t jobId)
    : FtpParentThread(secure, manager, job, jobId) {
  name = "FtpResumedThread";
}

int32_t FtpResumedThread::Run() {
  int32_t status = Exceptions::STATUS_DONE;
  try {
    parameters = job.ActiveParameters();
    Login();
    DrainReplies();
    SetBinaryMode();
    const bool serverResumes = ResumeProbe();
    const bool folder = ChangeDirectory();
    EnterPassiveMode();
    DrainReplies();
    SendCommand("LIST -la", folder ? std::string() : parameters.object, true);
    std::string listing;
    const int32_t code = WaitListReply(listing);
    if (code == 250 || code == 226) {
      const int64_t size = ParseListing(listing, folder);
      // Another file now: its bytes would not fit the ones already stored.
      if (size > 0 && size != job.expectedSize) {
        KAVO_THROW_THREAD(0, Exceptions::STATUS_RESUMING_FILES_MISMATCH, "the remote file's size changed");
      }
      if (!serverResumes) job.SetGrowthAllowed(false);
    } else {
      SetResumable(false);
    }
    if (!job.AcquireSegment(threadNumber, position, remaining)) {
      KAVO_THROW_THREAD(0, Exceptions::STATUS_FTP_NO_SEGMENT);
    }
    if (!stopRequested) {
      const FileIO::FileRef file = job.OpenFile(false);
      EnterPassiveMode();
      SendCommand("REST", std::to_string(position), true);
      const int32_t restCode = WaitRestReply();
      job.SetGrowthAllowed(restCode == 350);
      // Without REST the server sends the file from its start, which does not belong at this position.
      if (restCode != 350 && position != 0 && !stopRequested) {
        KAVO_THROW_THREAD(restCode, Exceptions::STATUS_DOWNLOADUP_NO, "the server cannot continue the segment");
      }
      const int32_t accepted = Retrieve();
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
