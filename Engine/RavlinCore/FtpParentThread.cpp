#include <string>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/JobContext.h"

namespace Threads {

int32_t FtpParentThread::Run() {
  job.PostLogMessage(ThreadNumber(), EventsHandling::JOBLOG_WORKER_STARTED, {}, 0);
  // The server resumes and the size is known: the job can take further connections and be resumed.
  bool resumable = false;
  const int32_t status = RunSteps([&] {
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
    const ObjectInfo object = Examine();
    job.SetExpectedSize(object.size);
    // Until the server sends the file there is nothing to continue: a refused RETR leaves no range.
    job.SetResumable(false);
    if (object.listed) {
      if (object.size > 0) job.PostSizeKnown(object.size);
      job.UpdateActiveParameters([](DownloadEntity& active) { active.remoteDateUnknown = true; });
    }
    // The file starts again from 0: ranges an earlier run left are void. An unknown size (SIZE refused,
    // or 0) is read to the end of the data.
    job.ClearSegments();
    position = 0;
    remaining = object.size > 0 ? object.size : -1;
    job.AddSegment(ThreadNumber(), 0, remaining);
    if (StopRequested()) return;
    // A claimed size is not taken on trust: refused before the file is asked for if it cannot fit, and the
    // file grows only as bytes arrive.
    if (object.size > 0) job.CheckRoomFor(object.size);
    // A new data connection: the listing has used the last one, or was refused on it.
    EnterPassiveMode();
    const int32_t accepted = Retrieve();
    // The file is made only for a transfer the server has begun.
    const FileIO::FileRef file = job.OpenFile(true);
    resumable = object.serverResumes && object.size > 0;
    SetResumable(resumable);
    AllowGrowth(resumable);
    if (!StopRequested()) TransferLoop(accepted);
  });
  // A range the transfer did not finish: stopped, failed or never begun.
  GiveUpSegment(resumable);
  // A further connection may have found meanwhile that the server cannot continue a range.
  SetResumable(resumable && job.Resumable());
  return End(status);
}

void FtpParentThread::GiveUpSegment(bool resumable) {
  // Only a server that resumes can continue the range later; otherwise it starts again from 0.
  if (resumable) {
    job.ReleaseSegment(ThreadNumber());
  } else {
    job.FinishSegment(ThreadNumber());
  }
}

int32_t FtpParentThread::RunSteps(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const Exceptions::ThreadException& e) {
    job.SetLastErrorCode(e.errorCode);
    return e.status;
  } catch (...) {
    return Exceptions::STATUS_UNKNOWN_ERROR;
  }
  return Exceptions::STATUS_DONE;
}

int32_t FtpParentThread::End(int32_t status) {
  job.PostLogMessage(ThreadNumber(), EventsHandling::JOBLOG_CONNECTION_CLOSED, {}, 0);
  job.PostLogMessage(ThreadNumber(), EventsHandling::JOBLOG_WORKER_FINISHED, {}, 0);
  return StopRequested() ? Exceptions::STATUS_STOPPED : status;
}

}  // namespace Threads
