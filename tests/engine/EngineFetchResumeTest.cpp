// A killed engine-fetch run continues from its segment map: the second run asks only for the ranges the
// map lists as missing and ends with the right file.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "EngineFetchProcess.h"
#include "SegmentMapGaps.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// A bound on each run of the driver, not a measure: a loaded machine under a sanitizer takes many times longer.
constexpr std::chrono::seconds kRunDeadline{90};

// The first bytes of each ranged request of the run (its URL carries "run=<run>").
std::vector<int64_t> RangeStarts(const std::vector<std::string>& log, const std::string& run) {
  static const std::regex ranged(R"(range="bytes=(\d+)-)");
  std::vector<int64_t> starts;
  for (const std::string& line : log) {
    std::smatch match;
    if (line.find("run=" + run + " ") != std::string::npos && std::regex_search(line, match, ranged)) {
      starts.push_back(std::stoll(match[1]));
    }
  }
  return starts;
}

// A map file of the ranges, as engine-fetch writes them.
void WriteGaps(const std::string& path, const std::vector<Gap>& gaps) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
  for (const Gap& gap : gaps) {
    out << "<dict><key>length</key><integer>" << gap.length << "</integer><key>start</key><integer>" << gap.start
        << "</integer></dict>\n";
  }
  out << "</array>\n</plist>\n";
}

}  // namespace

// A map that cannot describe the file is not continued from: it is dropped with a word why, and the
// download starts again from 0 and ends with the server's bytes, not with what the partial file held.
TEST(EngineFetchResumeTest, DamagedMapStartsOver) {
  constexpr int64_t size = 128 << 10;
  std::vector<Gap> oneByteGaps;
  for (int64_t start = 0; start < 90000; start += 2) oneByteGaps.push_back({start, 1});
  struct Case {
    const char* name;
    std::vector<Gap> gaps;
  };
  const Case cases[] = {
      {"overlapping ranges", {{0, 40000}, {30000, 10000}}},
      {"45,000 ranges", oneByteGaps},
      {"an end that overflows", {{1000, LLONG_MAX}}},
  };
  NginxPeer nginx;
  const std::string source = nginx.putRandomFile("file.bin", size, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir out;
    TempDir logs;
    const std::string path = out.pathOf("file.bin");
    // Bytes that are not the server's: a continued download would keep some of them.
    std::ofstream(path + ".part", std::ios::binary) << std::string(size, 'x');
    WriteGaps(path + ".map", c.gaps);

    EngineFetchProcess fetch({"--out", path, nginx.httpUrl("/file.bin")}, logs.path());
    ASSERT_EQ(fetch.Wait(kRunDeadline), 0) << fetch.Output() << fetch.Errors();
    EXPECT_EQ(FileSha256Hex(path), FileSha256Hex(source));
    const std::string summary = fetch.Output();
    EXPECT_TRUE(summary.starts_with(path + ": completed, " + std::to_string(size) + " bytes, ")) << summary;
    EXPECT_EQ(summary.find("earlier run"), std::string::npos) << summary;
    EXPECT_TRUE(fetch.Errors().starts_with("engine-fetch: " + path + ".map dropped (")) << fetch.Errors();
  }
}

// A server that cuts every connection after a few bytes: each run fails, keeps what it received in its
// map, and the next run asks only for the rest, until the file is whole.
TEST(EngineFetchResumeTest, EachRunCutShortMovesTheDownloadForward) {
  constexpr int64_t cut = 64 << 10;
  constexpr int64_t size = 4 * cut + 1000;
  const std::string body = RandomBytes(size, 22);
  ScriptedServer server([&](const std::string& request, size_t) {
    const std::string ranged = "\r\nRange: bytes=";
    const size_t range = request.find(ranged);
    int64_t from = 0;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    if (range != std::string::npos) {
      from = std::min<int64_t>(std::stoll(request.substr(range + ranged.size())), size);
      head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
             std::to_string(size - 1) + "/" + std::to_string(size) +
             "\r\nContent-Length: " + std::to_string(size - from) + "\r\n\r\n";
    }
    return Script{Send(head + body.substr(from, cut)), Close()};
  });
  TempDir out;
  TempDir logs;
  const std::string path = out.pathOf("cut.bin");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cut.bin";

  int64_t missing = size;
  int exitCode = 1;
  for (int run = 1; run <= 8 && exitCode != 0; ++run) {
    SCOPED_TRACE(run);
    EngineFetchProcess fetch({"--out", path, url}, logs.path());
    exitCode = fetch.Wait(kRunDeadline);
    if (exitCode == 0) break;
    ASSERT_EQ(exitCode, 1) << fetch.Output() << fetch.Errors();
    EXPECT_NE(fetch.Output().find("run again to continue"), std::string::npos) << fetch.Output();
    const std::vector<Gap> gaps = ReadGaps(path + ".map");
    ASSERT_FALSE(gaps.empty()) << "no map kept: " << fetch.Output();
    const int64_t left = Missing(gaps);
    ASSERT_LT(left, missing) << "no progress: " << fetch.Output();
    missing = left;
  }
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(Sha256Hex(ReadFileBytes(path)), Sha256Hex(body));
  EXPECT_FALSE(fs::exists(path + ".part"));
  EXPECT_FALSE(fs::exists(path + ".map"));
}

TEST(EngineFetchResumeTest, KilledRunContinuesWithTheMissingRangesOnly) {
  constexpr int64_t size = 12 << 20;
  NginxOptions options;
  options.limitRate = "1m";
  NginxPeer nginx(options);
  const std::string source = nginx.putRandomFile("big.bin", size, 7);
  TempDir out;
  TempDir logs;
  const std::string path = out.pathOf("big.bin");
  const auto fetch = [&](const std::string& run) {
    return std::make_unique<EngineFetchProcess>(
        std::vector<std::string>{"--connections", "4", "--out", path, nginx.httpUrl("/big.bin?run=" + run)},
        logs.path());
  };

  {
    const auto first = fetch("1");
    // Killed at its first map that holds bytes, which comes after a second or two (1 MiB a second over each of
    // four connections) of the 3 it would take at least.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!MapHoldsBytes(path + ".map", size)) {
      ASSERT_FALSE(fs::exists(path)) << "the first run ended before it was killed";
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no map after 10 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    first->Kill();
  }
  const std::vector<Gap> gaps = ReadGaps(path + ".map");
  ASSERT_FALSE(gaps.empty());
  // The partial file grows as bytes arrive: whatever the map does not list as missing is in it already.
  {
    const std::string part = ReadFileBytes(path + ".part");
    const std::string whole = ReadFileBytes(source);
    ASSERT_LE(static_cast<int64_t>(part.size()), size);
    int64_t kept = 0;
    for (const Gap& gap : gaps) {
      ASSERT_LE(gap.start + gap.length, size);
      ASSERT_LE(gap.start, static_cast<int64_t>(part.size())) << "bytes before " << gap.start << " are not in the file";
      EXPECT_EQ(part.substr(kept, gap.start - kept), whole.substr(kept, gap.start - kept)) << "bytes from " << kept;
      kept = gap.start + gap.length;
    }
    if (kept < size) {
      EXPECT_EQ(part.substr(kept), whole.substr(kept, size - kept)) << "bytes from " << kept;
    }
  }
  ASSERT_FALSE(fs::exists(path)) << "an unfinished download must not look finished";
  const int64_t missing = Missing(gaps);

  const auto second = fetch("2");
  ASSERT_EQ(second->Wait(kRunDeadline), 0) << second->Output() << second->Errors();

  EXPECT_EQ(FileSha256Hex(path), FileSha256Hex(source));
  EXPECT_FALSE(fs::exists(path + ".part"));
  EXPECT_FALSE(fs::exists(path + ".map"));
  const std::string summary = second->Output();
  EXPECT_TRUE(summary.starts_with(path + ": completed, " + std::to_string(missing) + " bytes, ")) << summary;
  EXPECT_NE(summary.find(", " + std::to_string(size - missing) + " bytes from an earlier run"), std::string::npos)
      << summary;

  // nginx logs a request when its connection has closed: wait until the log stops growing.
  std::vector<std::string> log = nginx.accessLog();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> now = nginx.accessLog();
    if (now.size() == log.size()) break;
    log = std::move(now);
  }
  const std::vector<int64_t> starts = RangeStarts(log, "2");
  ASSERT_FALSE(starts.empty());
  // nginx logs in the order the connections closed, not the order they were opened.
  EXPECT_NE(std::find(starts.begin(), starts.end(), gaps.front().start), starts.end())
      << "the continued run asks for the first missing range";
  for (int64_t start : starts) {
    const bool inGap = std::any_of(gaps.begin(), gaps.end(), [start](const Gap& gap) {
      return start >= gap.start && start < gap.start + gap.length;
    });
    EXPECT_TRUE(inGap) << "range from " << start << " is outside the missing ranges";
  }
}

TEST(EngineFetchResumeTest, SecondRunOnAFileBeingWrittenIsRefusedAndTouchesNothing) {
  // 16 s for the first run, so that it still runs when the second is refused on a busy machine.
  constexpr int64_t size = 8 << 20;
  NginxOptions options;
  options.limitRate = "256k";
  NginxPeer nginx(options);
  const std::string source = nginx.putRandomFile("big.bin", size, 8);
  TempDir out;
  TempDir firstLogs;
  TempDir secondLogs;
  const std::string path = out.pathOf("big.bin");
  const auto fetch = [&](const std::string& run, const TempDir& logs) {
    return std::make_unique<EngineFetchProcess>(
        std::vector<std::string>{"--connections", "2", "--out", path, nginx.httpUrl("/big.bin?run=" + run)},
        logs.path());
  };

  const auto first = fetch("1", firstLogs);
  // Once the first run has a map, a second one without the lock would continue from it and write the same
  // ranges into the same file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadGaps(path + ".map").empty()) {
    ASSERT_FALSE(fs::exists(path)) << "the first run ended before the second started";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no map after 10 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto second = fetch("2", secondLogs);
  ASSERT_EQ(second->Wait(kRunDeadline), 1) << second->Output() << second->Errors();
  EXPECT_EQ(second->Output(),
            path + ": failed, 0 bytes, 0.00 s, 0 connections: " + path + ".part is being written by another run\n");
  ASSERT_FALSE(fs::exists(path)) << "the first run ended before the second was refused";
  EXPECT_TRUE(fs::exists(path + ".part"));
  EXPECT_TRUE(fs::exists(path + ".map"));

  ASSERT_EQ(first->Wait(kRunDeadline), 0) << first->Output() << first->Errors();
  EXPECT_EQ(FileSha256Hex(path), FileSha256Hex(source));
  for (const std::string& line : nginx.accessLog()) EXPECT_EQ(line.find("run=2"), std::string::npos) << line;
}
