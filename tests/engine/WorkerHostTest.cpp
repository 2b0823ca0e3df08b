// A worker run by its thread body against a host of the test's own, without a thread manager: what it
// asks of its host, and when.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeWorkerHost.h"
#include "HttpBench.h"
#include "RavlinCore/EngineCommand.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "support/ScriptedServer.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;

const std::string kFile = RandomBytes(1000, 31);

// The pacing asks the tick once, as the worker is made; the thread body's result comes last, after any
// growth.
TEST(WorkerHost, HttpChildAsksToGrowOnlyOnceItsRangeIsAcceptedAndPostsItsResultLast) {
  ShortTimeouts timeouts;
  struct Case {
    const char* name;
    Script answer;
    int32_t status;
    bool grows;
  };
  const std::string partial =
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\nContent-Length: 500\r\n\r\n";
  const Case cases[] = {
      {"range accepted", {Send(partial + kFile.substr(500)), Close()}, STATUS_DONE, true},
      {"whole file instead",
       {Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kFile), Close()},
       STATUS_DOWNLOADUP_NO,
       false},
      {"answer cut in its header",
       {Send("HTTP/1.1 206 Partial Content\r\nContent-"), Close()},
       STATUS_RECEIVE_ERROR,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](const std::string&, size_t) { return c.answer; });
    HttpBench bench("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin", [](DownloadEntity& p) {
      p.fileSize = 1000;
      p.downloadMap = {{500, 200}};
    });
    bench.dir.writeFile("download.bin", std::string(1000, 'S'));
    FakeWorkerHost host;
    // Registered first, so that the child's number is not 0 by chance.
    bench.job->AddThread(std::make_shared<Threads::HttpChildThread>(false, nullptr, *bench.job, bench.job->jobId));
    auto child = std::make_shared<Threads::HttpChildThread>(false, &host, *bench.job, bench.job->jobId);
    bench.job->AddThread(child);
    ASSERT_EQ(child->ThreadNumber(), 1);

    EXPECT_EQ(child->ThreadBody(), 0);

    std::vector<std::string> expected = {"tick"};
    if (c.grows) expected.push_back("growth " + std::to_string(bench.job->jobId));
    expected.push_back("command " + std::to_string(Manager::COMMAND_WORKER_FINISHED) + " " + std::to_string(c.status) +
                       " " + std::to_string(bench.job->jobId) + " 1");
    EXPECT_EQ(host.Calls(), expected);
    EXPECT_EQ(bench.FileBytes().substr(500, 200), c.grows ? kFile.substr(500, 200) : std::string(200, 'S'));
  }
}

}  // namespace
