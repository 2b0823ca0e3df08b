// The worker base on its own: the thread body's order and result, the byte budget, the receive loop and
// the proxy decision, with scripted streams instead of sockets.
#include <gtest/gtest.h>

#include <ace/Time_Value.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "FakeWorkerHost.h"
#include "RavlinCore/EngineCommand.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/SocketFactory.h"
#include "ScriptedWorker.h"

namespace {

using TestSupport::ScriptedWorker;
using TestSupport::WorkerBench;

constexpr size_t kBlock = 32768;

// Plays a list of receive results; once they are used up it keeps answering "try again".
class ScriptedStream : public Sockets::Generic_Socket_Stream {
 public:
  struct Reply {
    ssize_t result;
    int error = 0;
    std::string data;
  };

  ACE_SOCK& get_handle() override { return socket; }
  int set_option(int, int, void*, int) override { return 0; }
  int disable(int) override { return 0; }
  int enable(int) override { return 0; }
  int close() override {
    if (onClose) onClose();
    return 0;
  }
  ssize_t recv(void* buffer, size_t length, const ACE_Time_Value&) override {
    ++calls;
    if (onRecv) onRecv(calls);
    if (replies.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      errno = EAGAIN;
      return -1;
    }
    const Reply reply = replies.front();
    replies.pop_front();
    std::memcpy(buffer, reply.data.data(), std::min(length, reply.data.size()));
    errno = reply.error;
    return reply.result;
  }
  ssize_t recv(void* buffer, size_t length) override { return recv(buffer, length, ACE_Time_Value::zero); }
  ssize_t send_n(const void*, size_t length, const ACE_Time_Value&) override { return static_cast<ssize_t>(length); }

  std::deque<Reply> replies;
  std::function<void(int call)> onRecv;
  std::function<void()> onClose;
  int calls = 0;

 private:
  ACE_SOCK_Stream socket;
};

TEST(GenericThreadTest, ThreadBodyRunsTheBodyWithoutGrowthThenClosesAndPostsItsStatus) {
  struct Case {
    const char* name;
    std::function<int32_t()> body;
    bool withManager;
    int32_t posted;  // the status in the command; unused without a manager
    bool growthAfter;  // a status that ends the job keeps further connections out
  };
  const Case cases[] = {
      {"normal end", [] { return Exceptions::STATUS_DONE; }, true, Exceptions::STATUS_DONE, true},
      {"resumable error", [] { return Exceptions::STATUS_RECEIVE_ERROR; }, true, Exceptions::STATUS_RECEIVE_ERROR,
       true},
      {"protocol changed", [] { return Exceptions::STATUS_PROTOCOL_CHANGED; }, true,
       Exceptions::STATUS_PROTOCOL_CHANGED, true},
      {"stored file mismatch", [] { return Exceptions::STATUS_CONTENT_TYPE_MISMATCH; }, true,
       Exceptions::STATUS_CONTENT_TYPE_MISMATCH, false},
      // A body that lets an exception out still ends with a result.
      {"escaped worker failure", []() -> int32_t { KAVO_THROW_THREAD(0, Exceptions::STATUS_RESUMING_FILES_MISMATCH); },
       true, Exceptions::STATUS_RESUMING_FILES_MISMATCH, false},
      {"escaped other failure", []() -> int32_t { throw std::runtime_error("broken"); }, true,
       Exceptions::STATUS_UNKNOWN_ERROR, false},
      {"no manager", [] { return Exceptions::STATUS_DONE; }, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example");
    TestSupport::FakeWorkerHost manager;
    bench.job->SetGrowthAllowed(true);
    bench.MakeWorker();  // so that the worker's number is not 0 by chance
    auto worker = bench.MakeWorker(c.withManager ? &manager : nullptr);
    const size_t callsBefore = manager.Calls().size();
    std::vector<std::string> steps;
    worker->body = [&](ScriptedWorker&) {
      steps.push_back(bench.job->GrowthAllowed() ? "run, growth on" : "run, growth off");
      return c.body();
    };
    auto stream = std::make_shared<ScriptedStream>();
    stream->onClose = [&] {
      steps.push_back(std::string("close, ") + (bench.job->GrowthAllowed() ? "growth on" : "growth off") +
                      (manager.Calls().size() == callsBefore ? ", nothing posted" : ", posted"));
    };
    worker->stream = stream;

    EXPECT_EQ(worker->ThreadBody(), 0);

    const std::string closed = c.growthAfter ? "close, growth on, nothing posted" : "close, growth off, nothing posted";
    EXPECT_EQ(steps, (std::vector<std::string>{"run, growth off", closed}));
    EXPECT_EQ(bench.job->GrowthAllowed(), c.growthAfter);
    std::vector<std::string> posted = manager.Calls();
    posted.erase(posted.begin(), posted.begin() + static_cast<std::ptrdiff_t>(callsBefore));
    if (!c.withManager) {
      EXPECT_TRUE(posted.empty());
      EXPECT_EQ(worker->PostThreadEvent(Manager::COMMAND_WORKER_FINISHED, 0), -1);
      continue;
    }
    EXPECT_EQ(posted, (std::vector<std::string>{"command " + std::to_string(Manager::COMMAND_WORKER_FINISHED) + " " +
                                                std::to_string(c.posted) + " " + std::to_string(bench.job->jobId) +
                                                " " + std::to_string(worker->ThreadNumber())}));
  }
}

// A budget is taken in blocks of a fifth of it (at least 4 KiB, at most what was asked for), each when the pace
// allows it; a worker that wakes late may take up to a second block at once.
TEST(GenericThreadTest, BudgetDecidesTheBlockSizeAndASpentBudgetWaitsForTheNext) {
  struct AfterWait {
    bool limited;
    int32_t budget;
    bool stopped = false;  // the engine shut down and stopped the worker meanwhile
  };
  struct Case {
    const char* name;
    bool limited;
    int32_t budget;
    std::optional<AfterWait> balancing;  // what the balancing pass hands out during the wait
    size_t least;
    size_t most;
  };
  const Case cases[] = {
      {"unlimited reads a full block", false, 0, {}, kBlock, kBlock},
      {"a fifth below the smallest read", true, 16000, {}, 4096, 2 * 4096},
      {"a budget smaller than the smallest read", true, 10, {}, 10, 10},
      {"a fifth above what was asked for", true, 1 << 20, {}, kBlock, kBlock},
      {"spent budget waits for the next", true, 0, AfterWait{true, 32000}, 6400, 2 * 6400},
      {"overdrawn budget waits for the next", true, -300, AfterWait{true, 32000}, 6400, 2 * 6400},
      {"made unlimited while waiting", true, 0, AfterWait{false, 0}, kBlock, kBlock},
      {"made unlimited, an old budget left over", true, 0, AfterWait{false, 500}, kBlock, kBlock},
      {"no budget, stopped during the wait", true, 0, AfterWait{true, 0, true}, kBlock, kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example");
    auto worker = bench.MakeWorker();
    worker->GrantBudget(c.budget);
    if (!c.limited) worker->LiftBudget();
    int32_t budgetWhileWaiting = -1;
    worker->onSpeedWait = [&](ScriptedWorker& w) {
      budgetWhileWaiting = w.Budget();
      ASSERT_TRUE(c.balancing.has_value()) << "waited with budget left";
      w.GrantBudget(c.balancing->budget);
      if (!c.balancing->limited) w.LiftBudget();
      if (c.balancing->stopped) w.Stop(0);
      bench.speedEvent.signal();
    };

    const size_t size = worker->ReadSizeUnderLimit(kBlock);
    EXPECT_GE(size, c.least);
    EXPECT_LE(size, c.most);
    EXPECT_EQ(worker->speedWaits, c.balancing ? 1 : 0);
    if (c.balancing) {
      EXPECT_EQ(budgetWhileWaiting, 0);
    }
  }
}

TEST(GenericThreadTest, SpentBudgetBlocksUntilTheSpeedEventIsPulsed) {
  WorkerBench bench("files.example");
  auto worker = bench.MakeWorker();
  worker->GrantBudget(0);
  std::atomic<size_t> size{0};
  std::thread reader([&] { size = worker->ReadSizeUnderLimit(kBlock); });

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(size, 0u) << "read without a budget";
  worker->GrantBudget(32000);
  // A pulse wakes only a worker that already waits: repeat until it has (a minute at most).
  for (int i = 0; i < 6000 && size == 0; ++i) {
    bench.speedEvent.pulse();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  EXPECT_GE(size, 6400u);
  EXPECT_LE(size, 2 * 6400u);
}

// Shutting down, the engine wakes every waiting worker for good without a budget: a limited worker still reads
// nothing until its own stop arrives, however late that is.
TEST(GenericThreadTest, ALimitedWorkerWokenByTheShutdownReadsNothingUntilItsStop) {
  WorkerBench bench("files.example");
  auto worker = bench.MakeWorker();
  worker->GrantBudget(0);
  std::atomic<size_t> size{0};
  std::thread reader([&] { size = worker->ReadSizeUnderLimit(kBlock); });

  bench.speedEvent.signal();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(size, 0u) << "read at full speed before the stop";
  worker->Stop(0);
  reader.join();
  EXPECT_EQ(size, kBlock);
}

// Takes a whole budget the way a download loop does: asks, receives all it may, counts it.
std::chrono::steady_clock::duration TakeWholeBudget(ScriptedWorker& worker, int32_t bytes) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t taken = 0; taken < bytes;) {
    const size_t n = worker.ReadSizeUnderLimit(kBlock);
    EXPECT_LE(static_cast<int64_t>(n), bytes - taken) << "more than the budget";
    worker.ConsumeBudget(static_cast<int64_t>(n));
    taken += static_cast<int64_t>(n);
  }
  return std::chrono::steady_clock::now() - start;
}

// The pace rises by a budget per tick of the host, and goes on across grants.
TEST(GenericThreadTest, ABudgetIsSpreadOverTheTickAndTheNextGrantKeepsThePace) {
  using std::chrono::milliseconds;
  WorkerBench bench("files.example");
  TestSupport::FakeWorkerHost host(milliseconds(200));
  auto worker = bench.MakeWorker(&host);
  worker->onSpeedWait = [](ScriptedWorker&) { FAIL() << "waited for a budget it had"; };

  for (int grant = 0; grant < 2; ++grant) {
    SCOPED_TRACE(grant);
    worker->GrantBudget(16000);
    const auto took = TakeWholeBudget(*worker, 16000);
    // All but two blocks (4096 bytes each) at the pace: 7808/16000 of the 200 ms tick at least.
    EXPECT_GE(took, milliseconds(97));
    EXPECT_LT(took, milliseconds(1000));
    EXPECT_EQ(worker->Budget(), 0);
  }
}

// Balancing passes that come early (a late one followed by one on time) hand out budgets faster than one a
// tick: the pace still lets no more than a budget a tick through, or a one-second window would overshoot.
TEST(GenericThreadTest, EarlyGrantsDoNotSpeedThePaceUp) {
  using std::chrono::milliseconds;
  WorkerBench bench("files.example");
  TestSupport::FakeWorkerHost host(milliseconds(200));
  auto worker = bench.MakeWorker(&host);
  worker->onSpeedWait = [](ScriptedWorker&) { FAIL() << "waited for a budget it had"; };

  const auto start = std::chrono::steady_clock::now();
  // Eight grants of 16000 each, a new one whenever a quarter of the last is taken: 32000 bytes in all.
  for (int grant = 0; grant < 8; ++grant) {
    worker->GrantBudget(16000);
    for (int64_t taken = 0; taken < 4000;) {
      const size_t n = worker->ReadSizeUnderLimit(static_cast<size_t>(4000 - taken));
      worker->ConsumeBudget(static_cast<int64_t>(n));
      taken += static_cast<int64_t>(n);
    }
  }
  // Two budgets' worth at a budget per 200 ms, less the two blocks that may come at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds((32000 - 2 * 4096) * 200 / 16000));
}

// A worker that comes back long after its pace allowed the next block (a slow write, a busy machine) catches up
// by two blocks at most, not by the whole budget in one burst.
TEST(GenericThreadTest, ALateWakeUpEarnsAtMostTwoBlocks) {
  using std::chrono::milliseconds;
  WorkerBench bench("files.example");
  TestSupport::FakeWorkerHost host(milliseconds(20));
  auto worker = bench.MakeWorker(&host);
  worker->onSpeedWait = [](ScriptedWorker&) { FAIL() << "waited for a budget it had"; };
  constexpr int32_t kBudget = 1000000;
  constexpr size_t kFullBlock = kBudget / 5;
  worker->GrantBudget(kBudget);
  const size_t first = worker->ReadSizeUnderLimit(kBudget);
  worker->ConsumeBudget(static_cast<int64_t>(first));
  ASSERT_LT(first, static_cast<size_t>(kBudget) - 2 * kFullBlock);

  // Five periods and more without a read: the pace alone would allow the rest of the budget at once.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_LE(worker->ReadSizeUnderLimit(kBudget), 2 * kFullBlock);
}

// The voluntary context switches of the calling thread so far: each sleep that ends in a wake-up counts.
long WakeUps() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// A limited worker moves its budget in a few large reads, sleeping between them, whatever the limit: a
// worker that reads what its pace allowed since the last read (a few hundred bytes) costs a core.
TEST(GenericThreadTest, ALimitedWorkerTakesItsBudgetInAFewReadsAndWakeUps) {
  struct Case {
    const char* name;
    int32_t budget;
  };
  const Case cases[] = {
      {"2 MB/s over four connections", 500000},
      {"100 KB/s on one", 100000},
      {"below the smallest read", 3000},
  };
  // Each budget is spread over 100 ms; a slow machine only makes the reads larger.
  constexpr int kMostReads = 24;
  constexpr long kMostWakeUps = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example");
    TestSupport::FakeWorkerHost host(std::chrono::milliseconds(100));
    auto worker = bench.MakeWorker(&host);
    worker->onSpeedWait = [](ScriptedWorker&) { FAIL() << "waited for a budget it had"; };
    worker->GrantBudget(c.budget);

    int reads = 0;
    const long wakeUpsBefore = WakeUps();
    for (int64_t taken = 0; taken < c.budget && reads <= 100000; ++reads) {
      const size_t n = worker->ReadSizeUnderLimit(Threads::GenericThread::kReceiveBlockSize);
      worker->ConsumeBudget(static_cast<int64_t>(n));
      taken += static_cast<int64_t>(n);
    }
    const long wakeUps = WakeUps() - wakeUpsBefore;

    EXPECT_EQ(worker->Budget(), 0);
    EXPECT_LE(reads, kMostReads);
    EXPECT_LE(wakeUps, kMostWakeUps);
  }
}

TEST(GenericThreadTest, AWorkerAheadOfItsPaceSeesAStopSoon) {
  WorkerBench bench("files.example");
  // A byte every two seconds: the worker's first block is hours away.
  TestSupport::FakeWorkerHost host(std::chrono::hours(10));
  auto worker = bench.MakeWorker(&host);
  worker->GrantBudget(16000);

  std::atomic<bool> returned{false};
  std::thread reader([&] {
    worker->ReadSizeUnderLimit(kBlock);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned) << "read ahead of the pace";
  const auto stopped = std::chrono::steady_clock::now();
  worker->Stop(0);
  reader.join();
  // Hours before the pace's wait ends; a busy machine may take seconds to run the reader again.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));
}

TEST(GenericThreadTest, ReceivedBytesComeOffTheBudgetWhichNeverGoesNegativeWhileLimited) {
  struct Case {
    const char* name;
    bool limited;
    int32_t budget;
    int64_t received;
    int32_t expected;
  };
  const Case cases[] = {
      {"within the budget", true, 1000, 300, 700},
      {"more than the budget", true, 1000, 5000, 0},
      {"unlimited keeps its budget", false, 1000, 300, 1000},
      {"unlimited clears an overdrawn budget", false, -20, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example");
    auto worker = bench.MakeWorker();
    worker->GrantBudget(c.budget);
    if (!c.limited) worker->LiftBudget();
    worker->ConsumeBudget(c.received);
    EXPECT_EQ(worker->Budget(), c.expected);
  }
}

// The progress pass takes each received byte once; the worker keeps what it took as the last period's.
TEST(GenericThreadTest, BytesSinceReportAreTakenOnceAndKeptAsTheLastPeriod) {
  WorkerBench bench("files.example");
  auto worker = bench.MakeWorker();
  worker->NoteReceived(100);
  worker->NoteReceived(250);
  EXPECT_EQ(worker->TakeBytesSinceReport(), 350);
  EXPECT_EQ(worker->BytesLastPeriod(), 350);
  worker->NoteReceived(50);
  EXPECT_EQ(worker->TakeBytesSinceReport(), 50);
  EXPECT_EQ(worker->BytesLastPeriod(), 50);
  EXPECT_EQ(worker->TakeBytesSinceReport(), 0);
  EXPECT_EQ(worker->BytesLastPeriod(), 0);
}

TEST(GenericThreadTest, ReceiveBlockRetriesOnlyWhileTheStreamAsksToTryAgain) {
  using Reply = ScriptedStream::Reply;
  struct Case {
    const char* name;
    std::deque<Reply> replies;
    int stopAtCall;  // 0: never; -1: before the first receive
    ACE_Time_Value timeout;
    ssize_t returned;
    std::optional<int32_t> status;  // raised instead of a return
    int32_t errorCode;
    int minCalls;
    int maxCalls;
  };
  const ACE_Time_Value kLong(5);
  // A busy machine may spend the whole of the last case's time-out on its first try: that the worker tries again
  // within a time-out, the second case shows.
  const Case cases[] = {
      {"data", {{5, 0, "hello"}}, 0, kLong, 5, {}, 0, 1, 1},
      {"try again, then data", {{-1, EAGAIN, ""}, {-1, EWOULDBLOCK, ""}, {3, 0, "abc"}}, 0, kLong, 3, {}, 0, 3, 3},
      {"peer closed", {{0, ENOTCONN, ""}}, 0, kLong, 0, Exceptions::STATUS_DONE, ENOTCONN, 1, 1},
      {"timed out", {{-1, ETIME, ""}}, 0, kLong, 0, Exceptions::STATUS_RECEIVE_ERROR, ETIME, 1, 1},
      {"reset", {{-1, ECONNRESET, ""}}, 0, kLong, 0, Exceptions::STATUS_RECEIVE_ERROR, ECONNRESET, 1, 1},
      {"stopped before", {{5, 0, "hello"}}, -1, kLong, 0, {}, 0, 0, 0},
      {"stopped while trying again", {}, 3, kLong, 0, {}, 0, 3, 3},
      {"trying again past the time-out",
       {},
       0,
       ACE_Time_Value(0, 30000),
       0,
       Exceptions::STATUS_RECEIVE_ERROR,
       EAGAIN,
       1,
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example");
    auto worker = bench.MakeWorker();
    ScriptedStream stream;
    stream.replies = c.replies;
    if (c.stopAtCall < 0) worker->Stop(0);
    stream.onRecv = [&](int call) {
      if (call == c.stopAtCall) worker->Stop(0);
    };
    char buffer[64] = {};

    try {
      const ssize_t n = worker->ReceiveBlock(stream, buffer, sizeof buffer, c.timeout);
      EXPECT_FALSE(c.status.has_value()) << "returned " << n;
      EXPECT_EQ(n, c.returned);
      if (n > 0) {
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.replies.back().data);
      }
    } catch (const Exceptions::ThreadException& e) {
      ASSERT_TRUE(c.status.has_value()) << e.what();
      EXPECT_EQ(e.status, *c.status);
      EXPECT_EQ(e.errorCode, c.errorCode);
    }
    EXPECT_GE(stream.calls, c.minCalls);
    EXPECT_LE(stream.calls, c.maxCalls);
  }
}

TEST(GenericThreadTest, ProxyIsUsedUnlessTheActiveServerIsBypassedExactly) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool anyProxy;
    Protocol protocol;
    std::vector<std::string> bypass;
    std::string redirectedTo;  // the active server when not empty
    bool expected;
  };
  const Case cases[] = {
      {"no bypass list", PROXY_FLAG_HTTP, true, PROTOCOL_HTTP, {}, "", true},
      {"server bypassed", PROXY_FLAG_HTTP, true, PROTOCOL_HTTP, {"files.example"}, "", false},
      {"among other entries", PROXY_FLAG_HTTP, true, PROTOCOL_HTTP, {"a.example", "files.example"}, "", false},
      {"entry differs in letter case", PROXY_FLAG_HTTP, true, PROTOCOL_HTTP, {"Files.Example"}, "", true},
      {"entry is only a suffix", PROXY_FLAG_HTTP, true, PROTOCOL_HTTP, {"example"}, "", true},
      {"entry of the redirect target",
       PROXY_FLAG_HTTP,
       true,
       PROTOCOL_HTTP,
       {"mirror.example"},
       "mirror.example",
       false},
      {"the protocol's proxy is off", PROXY_FLAG_HTTP, true, PROTOCOL_HTTPS, {}, "", false},
      {"proxies switched off", PROXY_FLAG_HTTP, false, PROTOCOL_HTTP, {}, "", false},
      {"FTP through SOCKS", PROXY_FLAG_SOCKS, true, PROTOCOL_FTP, {}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example");
    WorkerBench::Configure([&](EngineSettingsValues& v) {
      v.anyProxyEnabled = c.anyProxy;
      v.proxyFlags = c.flags;
      v.noProxyHosts = c.bypass;
    });
    if (!c.redirectedTo.empty()) {
      DownloadEntity pending = bench.job->Current();
      pending.server = c.redirectedTo;
      bench.job->SetPending(pending);
      bench.job->SetPendingActive(true);
    }
    auto worker = bench.MakeWorker();
    EXPECT_EQ(worker->ShouldUseProxy(c.protocol), c.expected);

    // The worker keeps the settings it was made with.
    WorkerBench::Configure([](EngineSettingsValues& v) { v.anyProxyEnabled = !v.anyProxyEnabled; });
    EXPECT_EQ(worker->ShouldUseProxy(c.protocol), c.expected);
  }
}

TEST(GenericThreadTest, CreateSocketsMakesTheKindAskedAndTheWorkerLetsItsOldPairGo) {
  WorkerBench bench("files.example");
  auto worker = bench.MakeWorker();
  std::weak_ptr<Sockets::Generic_Socket_Stream> oldStream;
  std::weak_ptr<Sockets::Generic_Socket_Connector> oldConnector;
  for (const bool secure : {false, true, false}) {
    SCOPED_TRACE(secure);
    worker->ReplaceSockets(Sockets::CreateSockets(secure));
    EXPECT_TRUE(oldStream.expired());
    EXPECT_TRUE(oldConnector.expired());
    ASSERT_TRUE(worker->stream && worker->connector);
    if (secure) {
      EXPECT_NE(dynamic_cast<Sockets::SSL_Socket_Stream*>(worker->stream.get()), nullptr);
      EXPECT_NE(dynamic_cast<Sockets::SSL_Socket_Connector*>(worker->connector.get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<Sockets::Socket_Stream*>(worker->stream.get()), nullptr);
      EXPECT_NE(dynamic_cast<Sockets::Socket_Connector*>(worker->connector.get()), nullptr);
    }
    oldStream = worker->stream;
    oldConnector = worker->connector;
  }
}

}  // namespace
