// A killed engine-fetch run continues from its segment map: the second run asks only for the ranges the
// map lists as missing and ends with the right file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "EngineFetchProcess.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

struct Gap {
  int64_t start;
  int64_t length;
};

// The ranges of a map file, which holds one <dict> of length and start per range.
std::vector<Gap> ReadGaps(const std::string& path) {
  std::vector<Gap> gaps;
  if (!fs::exists(path)) return gaps;
  const std::string xml = ReadFileBytes(path);
  static const std::regex entry(
      R"(<dict>\s*<key>length</key>\s*<integer>(\d+)</integer>\s*<key>start</key>\s*<integer>(\d+)</integer>\s*</dict>)");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), entry); it != std::sregex_iterator(); ++it) {
    gaps.push_back({std::stoll((*it)[2]), std::stoll((*it)[1])});
  }
  return gaps;
}

int64_t Missing(const std::vector<Gap>& gaps) {
  int64_t sum = 0;
  for (const Gap& gap : gaps) sum += gap.length;
  return sum;
}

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

}  // namespace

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
    // Killed at its first map, which comes after a second (4 MiB over four connections) of the 3 it would
    // take at least.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadGaps(path + ".map").empty()) {
      ASSERT_FALSE(fs::exists(path)) << "the first run ended before it was killed";
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no map after 10 s";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    first->Kill();
  }
  const std::vector<Gap> gaps = ReadGaps(path + ".map");
  ASSERT_FALSE(gaps.empty());
  ASSERT_EQ(static_cast<int64_t>(fs::file_size(path + ".part")), size);
  ASSERT_FALSE(fs::exists(path)) << "an unfinished download must not look finished";
  const int64_t missing = Missing(gaps);

  const auto second = fetch("2");
  ASSERT_EQ(second->Wait(std::chrono::seconds(20)), 0) << second->Output() << second->Errors();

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
  constexpr int64_t size = 8 << 20;
  NginxOptions options;
  options.limitRate = "1m";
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
  ASSERT_EQ(second->Wait(std::chrono::seconds(20)), 1) << second->Output() << second->Errors();
  EXPECT_EQ(second->Output(), path + ": failed, 0 bytes, 0.00 s, 0 connections: " + path +
                                  ".part is being written by another run\n");
  ASSERT_FALSE(fs::exists(path)) << "the first run ended before the second was refused";
  EXPECT_TRUE(fs::exists(path + ".part"));
  EXPECT_TRUE(fs::exists(path + ".map"));

  ASSERT_EQ(first->Wait(std::chrono::seconds(30)), 0) << first->Output() << first->Errors();
  EXPECT_EQ(FileSha256Hex(path), FileSha256Hex(source));
  for (const std::string& line : nginx.accessLog()) EXPECT_EQ(line.find("run=2"), std::string::npos) << line;
}
