// How each HTTP worker's Run turns what its steps raise into its status.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "HttpBench.h"
#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "support/ScriptedServer.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;

// What the worker of the running case raises once it has built its request's headers; status -1 raises
// an exception that is not a worker's.
struct Raise {
  int32_t status = 0;
  int32_t errorCode = 0;
  bool stopFirst = false;  // the worker is told to stop just before
};
Raise raise;

template <class Worker>
class RaisingWorker : public Worker {
 public:
  using Worker::Worker;

  void BuildRequestHeaders(std::string& request, const std::string& host,
                           const std::vector<std::string>& cookies) override {
    // A ranged worker has taken its segment by now.
    Worker::BuildRequestHeaders(request, host, cookies);
    if (raise.stopFirst) this->Stop(0);
    if (raise.status < 0) throw std::runtime_error("not a worker's exception");
    KAVO_THROW_THREAD(raise.errorCode, static_cast<WorkerStatus>(raise.status));
  }
};

TEST(HttpWorkerEnd, WhatTheStepsRaiseBecomesTheStatusOfItsRole) {
  ShortTimeouts timeouts;
  enum class Kind { Parent, Resumed, Child };
  struct Case {
    const char* name;
    Kind kind;
    int32_t raised;  // -1: not a worker's exception
    int32_t errorCode;
    bool stopFirst;
    int32_t status;
    int32_t lastErrorCode;
  };
  const Case cases[] = {
      {"parent: receive failed after a stop", Kind::Parent, STATUS_RECEIVE_ERROR, ETIMEDOUT, true, STATUS_STOPPED,
       ETIMEDOUT},
      {"parent: connection closed under the receive", Kind::Parent, STATUS_RECEIVE_ERROR, EBADF, false,
       STATUS_RECEIVE_ERROR, EBADF},
      {"parent: not a worker's exception", Kind::Parent, -1, 0, false, STATUS_UNKNOWN_ERROR, 0},
      {"child: connection closed under the receive", Kind::Child, STATUS_RECEIVE_ERROR, EBADF, false, STATUS_DONE,
       EBADF},
      {"child: receive failed after a stop", Kind::Child, STATUS_RECEIVE_ERROR, ETIMEDOUT, true, STATUS_RECEIVE_ERROR,
       ETIMEDOUT},
      {"child: another failure with a bad descriptor", Kind::Child, STATUS_SEND_REQUEST_ERROR, EBADF, false,
       STATUS_SEND_REQUEST_ERROR, EBADF},
      {"child: not a worker's exception", Kind::Child, -1, 0, false, STATUS_UNKNOWN_ERROR, 0},
      {"resumed: connection closed under the receive", Kind::Resumed, STATUS_RECEIVE_ERROR, EBADF, false, STATUS_DONE,
       EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raise = {c.raised, c.errorCode, c.stopFirst};
    ScriptedServer server({{ReadUntil("\r\n\r\n")}});
    HttpBench bench("http://127.0.0.1:" + std::to_string(server.port()) + "/f.zip", [](DownloadEntity& p) {
      p.fileSize = 1000;
      p.downloadMap = {{500, 200}};
    });
    bench.dir.writeFile("download.bin", std::string(1000, 'S'));
    bench.job->SetLastErrorCode(12345);

    const int32_t status = c.kind == Kind::Parent    ? bench.RunWorker<RaisingWorker<Threads::HttpParentThread>>()
                           : c.kind == Kind::Resumed ? bench.RunWorker<RaisingWorker<Threads::HttpResumedThread>>()
                                                     : bench.RunWorker<RaisingWorker<Threads::HttpChildThread>>();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(bench.job->LastErrorCode(), c.lastErrorCode);
    // Whatever ended it, the worker's range is free for another.
    EXPECT_EQ(bench.job->FreeSegmentCount(), 1);
    EXPECT_EQ(bench.FileBytes(), std::string(1000, 'S'));
    EXPECT_EQ(bench.handler.LogTexts(EventsHandling::JOBLOG_WORKER_FINISHED).size(), 1u);
  }
}

}  // namespace
