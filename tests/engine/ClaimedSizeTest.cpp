// A first worker takes the size a server claims as a promise, not as a fact: it checks the claim
// against the free space of the target's disk and lets the file grow only as bytes arrive.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "EngineFetchProcess.h"
#include "FtpBench.h"
#include "HttpBench.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "RavlinCore/HttpThread.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;
namespace fs = std::filesystem;

// More than the disk of the folder can take, but a size the file system would give a file.
int64_t MoreThanFreeSpace(const std::string& folder) {
  struct statvfs space {};
  EXPECT_EQ(::statvfs(folder.c_str(), &space), 0);
  return static_cast<int64_t>(space.f_bavail * space.f_frsize) + (int64_t{1} << 30);
}

struct Claim {
  const char* name;
  bool beyondFreeSpace;  // else 1 MiB
  int32_t status;
  int64_t fileSize;  // what the file holds afterwards
  bool resumable;
};

constexpr int64_t kSent = 100000;  // the bytes that do arrive

const Claim kClaims[] = {
    {"a claim beyond the free space", true, STATUS_NOT_ENOUGH_SPACE, 0, false},
    {"a claim that fits, cut short", false, STATUS_RECEIVE_ERROR, kSent, true},
};

TEST(ClaimedSize, HttpFileGrowsOnlyAsBytesArrive) {
  ShortTimeouts timeouts;
  const std::string body = RandomBytes(kSent, 31);
  for (const Claim& c : kClaims) {
    SCOPED_TRACE(c.name);
    TempDir probe;
    const int64_t claim = c.beyondFreeSpace ? MoreThanFreeSpace(probe.path()) : 1 << 20;
    ScriptedServer server(
        {{ReadUntil("\r\n\r\n"),
          Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(claim) + "\r\n\r\n" + body), Close()}});
    HttpBench bench("http://127.0.0.1:" + std::to_string(server.port()) + "/big.bin");
    EXPECT_EQ(bench.RunWorker<Threads::HttpParentThread>(), c.status);
    // Read only once its size is right: a file stretched to the claim would not fit in memory.
    ASSERT_EQ(static_cast<int64_t>(fs::file_size(bench.target)), c.fileSize);
    EXPECT_EQ(bench.FileBytes(), body.substr(0, c.fileSize));
    EXPECT_EQ(bench.job->Resumable(), c.resumable);
    if (c.beyondFreeSpace) {
      EXPECT_EQ(bench.job->LastErrorCode(), ENOSPC);
    }
  }
}

TEST(ClaimedSize, FtpFileGrowsOnlyAsBytesArrive) {
  using namespace FtpTesting;
  TestSettings settings;
  const std::string content = RandomBytes(kSent, 32);
  for (const Claim& c : kClaims) {
    SCOPED_TRACE(c.name);
    TempDir probe;
    const int64_t claim = c.beyondFreeSpace ? MoreThanFreeSpace(probe.path()) : 1 << 20;
    ScriptedServer data({{Send(UnixLine("a.bin", claim)), Close()}, {Send(content), Close()}});
    const std::vector<Exchange> exchanges = c.beyondFreeSpace ? ExamineExchanges(data.port(), SizeReply(claim))
                                                              : ParentExchanges(data.port(), SizeReply(claim));
    Script control = ControlScript(exchanges);
    control.push_back(ReadLine());  // any further command
    ScriptedServer server({control});
    FtpBench bench("ftp://127.0.0.1:" + std::to_string(server.port()) + "/a.bin");
    EXPECT_EQ(bench.RunWorker<Threads::FtpParentThread>(), c.status);
    if (c.beyondFreeSpace) {
      // The file is made only for a transfer the server has begun.
      EXPECT_FALSE(fs::exists(bench.target));
    } else {
      ASSERT_EQ(static_cast<int64_t>(fs::file_size(bench.target)), c.fileSize);
      EXPECT_EQ(bench.FileBytes(), content.substr(0, c.fileSize));
    }
    EXPECT_EQ(bench.job->Resumable(), c.resumable);
    ASSERT_TRUE(server.waitForFinished(1));
    // Refused before the transfer: the file is not even asked for.
    EXPECT_EQ(server.connection(0).received, Commands(exchanges));
  }
}

// A disk that fills while the file is written ends the worker with the same status as a claim the disk
// cannot take.
TEST(ClaimedSize, DiskFullWhileWritingIsTheSameFailure) {
  ShortTimeouts timeouts;
  ScriptedServer server({{ReadUntil("\r\n\r\n"),
                          Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + RandomBytes(1000, 33)), Close()}});
  HttpBench bench("http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin",
                  [](DownloadEntity& p) { p.targetPath = "/dev/full"; });
  testing::internal::CaptureStdout();  // the file handler's diagnostic
  EXPECT_EQ(bench.RunWorker<Threads::HttpParentThread>(), STATUS_NOT_ENOUGH_SPACE);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bench.job->LastErrorCode(), ENOSPC);
  EXPECT_EQ(bench.job->Downloaded(), 0);
}

// engine-fetch says so in words, and leaves nothing to continue.
TEST(ClaimedSize, EngineFetchSaysTheDiskHasNoRoom) {
  TempDir out;
  TempDir logs;
  const int64_t claim = MoreThanFreeSpace(out.path());
  ScriptedServer server(
      {{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(claim) + "\r\n\r\nabc"),
        Close()}});
  const std::string path = out.pathOf("huge.bin");
  EngineFetchProcess fetch({"--out", path, "http://127.0.0.1:" + std::to_string(server.port()) + "/huge.bin"},
                           logs.path());
  EXPECT_EQ(fetch.Wait(std::chrono::seconds(20)), 1) << fetch.Output() << fetch.Errors();
  const std::string summary = fetch.Output();
  EXPECT_TRUE(summary.starts_with(path + ": failed, 0 bytes, ")) << summary;
  EXPECT_TRUE(summary.ends_with(" connection: not enough free space on the disk for the file\n")) << summary;
  EXPECT_TRUE(fs::is_empty(out.path()));
}

}  // namespace
