#include <string>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

int32_t FtpParentThread::Run() {
  job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_WORKER_STARTED, {}, 0);
  int32_t status = Exceptions::STATUS_DONE;
  // The server resumes and the size is known: the job can take further connections and be resumed.
  bool resumable = false;
  try {
    parameters = job.ActiveParameters();
    if (parameters.redirectedToFtp) {
      std::string user;
      std::string password;
      if (!job.AskCredentials(user, password)) KAVO_THROW_THREAD(0, Exceptions::STATUS_STOPPED, "login declined");
      job.UpdateActiveParameters([&](DownloadEntity& active) {
        active.user = user;
        active.password = password;
      });
      parameters.user = user;
      parameters.password = password;
    }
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
    int64_t size = 0;
    if (code == 250 || code == 226) {
      size = ParseListing(listing, folder);
      job.SetExpectedSize(size);
      resumable = serverResumes && size > 0;
      SetResumable(resumable);
      if (size > 0) job.PostSizeKnown(size);
      job.UpdateActiveParameters([](DownloadEntity& active) { active.remoteDateUnknown = true; });
    } else {
      job.SetExpectedSize(0);
      SetResumable(false);
    }
    // The file starts again from 0: ranges an earlier run left are void. An unknown size (SIZE refused,
    // or 0) is read to the end of the data.
    job.ClearSegments();
    position = 0;
    remaining = size > 0 ? size : -1;
    job.AddSegment(threadNumber, 0, remaining);
    if (!stopRequested) {
      const FileIO::FileRef file = job.OpenFile(true);
      const int64_t expected = job.expectedSize;
      if (expected > 0) {
        const char zero = 0;
        job.WriteAt(expected - 1, &zero, 1);
      }
      // A new data connection: the listing has used the last one, or was refused on it.
      EnterPassiveMode();
      const int32_t accepted = Retrieve();
      job.SetGrowthAllowed(resumable);
      if (!stopRequested) TransferLoop(accepted);
    }
  } catch (const Exceptions::ThreadException& e) {
    status = e.status;
    job.lastErrorCode = e.errorCode;
  } catch (...) {
    status = Exceptions::STATUS_UNKNOWN_ERROR;
  }
  // A range the transfer did not finish: stopped, failed or never begun.
  GiveUpSegment(resumable);
  SetResumable(resumable);
  LogEnd();
  return stopRequested ? Exceptions::STATUS_STOPPED : status;
}

void FtpParentThread::GiveUpSegment(bool resumable) {
  // Only a server that resumes can continue the range later; otherwise it starts again from 0.
  if (resumable) {
    job.ReleaseSegment(threadNumber);
  } else {
    job.FinishSegment(threadNumber);
  }
}

void FtpParentThread::LogEnd() {
  job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_CONNECTION_CLOSED, {}, 0);
  job.PostLogMessage(threadNumber, EventsHandling::JOBLOG_WORKER_FINISHED, {}, 0);
}

}  // namespace Threads
