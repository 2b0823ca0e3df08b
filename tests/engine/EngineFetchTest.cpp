// engine-fetch end to end against nginx: whole files with the right hash, and failures that say why,
// exit non-zero and leave nothing that looks like a finished file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "EngineFetchProcess.h"
#include "support/FreePort.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// A bound for a hung program only: under a sanitizer on a busy machine a run may take many seconds.
constexpr std::chrono::seconds kFetchDeadline{120};

// Sorted because directory_iterator promises no order and the callers compare with a fixed list.
// Every entry of the folder counts, so a leftover .part or .map makes that comparison fail.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// One run takes three jobs that differ in how they reach the server: a large file over HTTP, a
// smaller one over HTTPS and one behind a redirect. Each must end with the served bytes and report
// its own size.
TEST(EngineFetchTest, SavesEachUrlWholeOverHttpAndHttps) {
  NginxOptions options;
  options.https = true;
  // The engine asks where a redirect may take cookies and waits 7 s for the answer: the driver answers.
  options.redirects = {{"/moved.bin", 302, "/redirected.bin"}};
  NginxPeer nginx(options);
  struct File {
    std::string name;
    std::string url;
    size_t size;
  };
  const std::vector<File> files = {
      {"large.bin", nginx.httpUrl("/large.bin"), 8 << 20},
      {"small.bin", nginx.httpsUrl("/small.bin"), 300'000},
      {"moved.bin", nginx.httpUrl("/moved.bin"), 1000},
  };
  std::map<std::string, std::string> hashes;
  for (size_t i = 0; i < files.size(); ++i) {
    // The saved file is named after the URL that was asked for, not after the redirect's target.
    // So the bytes are served as redirected.bin while their hash is kept under moved.bin, the name
    // looked up later.
    const std::string served = files[i].name == "moved.bin" ? "redirected.bin" : files[i].name;
    hashes[files[i].name] = FileSha256Hex(nginx.putRandomFile(served, files[i].size, i));
  }
  TempDir out;
  TempDir logs;
  std::vector<std::string> arguments = {"--connections", "4", "--ca-file", nginx.certificates().caFile(),
                                        "--out", out.path()};
  for (const File& file : files) arguments.push_back(file.url);

  // Taken before the child is started, so that lifetime covers the whole run and is an upper bound
  // for the seconds each job reports.
  const auto started = std::chrono::steady_clock::now();
  EngineFetchProcess fetch(arguments, logs.path());

  ASSERT_EQ(fetch.Wait(kFetchDeadline), 0) << fetch.Output() << fetch.Errors();
  const std::chrono::duration<double> lifetime = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"large.bin", "moved.bin", "small.bin"}));
  EXPECT_EQ(fetch.OutputLines().size(), files.size()) << fetch.Output();
  // The pattern ends right after the connection count and has no room for a remark about bytes
  // from an earlier run, so a fresh download that claims to have continued one does not match.
  static const std::regex summary(R"(: completed, (\d+) bytes, ([\d.]+) s, \d+ connections?$)");
  for (const File& file : files) {
    const std::string path = out.pathOf(file.name);
    EXPECT_EQ(FileSha256Hex(path), hashes[file.name]) << file.name;
    const std::string line = fetch.LineFor(path);
    std::smatch match;
    // Must stop the test on failure: the groups read below exist only after a match.
    ASSERT_TRUE(std::regex_search(line, match, summary)) << line;
    EXPECT_EQ(std::stoull(match[1]), file.size) << line;
    // In seconds, within the driver's own run however busy the machine.
    EXPECT_LE(std::stod(match[2]), lifetime.count()) << line;
  }
}

// Six jobs fail in one run, each at a different point, next to one that succeeds. The exit code is
// 1 even though good.bin arrives.
TEST(EngineFetchTest, FailedJobsSayWhyExitNonZeroAndLeaveNoFile) {
  NginxOptions options;
  options.https = true;
  options.certificate = ServerCertificate::UntrustedIssuer;
  NginxPeer nginx(options);
  const std::string good = nginx.putRandomFile("good.bin", 100'000, 3);
  // The file does exist on the server, so its job cannot fail with a 404 instead of the
  // certificate error.
  nginx.putRandomFile("untrusted.bin", 100'000, 4);
  const RefusedPort closed;
  // Used in both the URL and the expected reason, because the message has to name the host and
  // port that refused.
  const std::string refused = "127.0.0.1:" + std::to_string(closed.port());

  struct Case {
    std::string url;
    std::string file;
    // Only the beginning of the reason is given; the check looks for it after a ": " anywhere in
    // the line, so whatever follows it is free to change.
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"gopher://127.0.0.1/scheme.bin", "scheme.bin", "bad URL gopher://127.0.0.1/scheme.bin: only http://"},
      {"http://127.0.0.1:99999/port.bin", "port.bin", "bad URL http://127.0.0.1:99999/port.bin: the port"},
      {"http://127.0.0.1/a b.bin", "a b.bin", "bad URL http://127.0.0.1/a b.bin: spaces and control characters"},
      {"http://" + refused + "/refused.bin", "refused.bin", "connection refused by " + refused},
      {nginx.httpsUrl("/untrusted.bin"), "untrusted.bin", "certificate not trusted"},
      {nginx.httpUrl("/missing.bin"), "missing.bin", "server error: HTTP/1.1 404 Not Found"},
  };
  TempDir out;
  TempDir logs;
  std::vector<std::string> arguments = {"--ca-file", nginx.certificates().caFile(), "--out", out.path(),
                                        nginx.httpUrl("/good.bin")};
  for (const Case& c : cases) arguments.push_back(c.url);

  EngineFetchProcess fetch(arguments, logs.path());

  EXPECT_EQ(fetch.Wait(kFetchDeadline), 1) << fetch.Output() << fetch.Errors();
  // One line for each job, the good one included: 6 + 1 = 7.
  EXPECT_EQ(fetch.OutputLines().size(), cases.size() + 1) << fetch.Output();
  for (const Case& c : cases) {
    const std::string line = fetch.LineFor(out.pathOf(c.file));
    EXPECT_TRUE(line.starts_with(out.pathOf(c.file) + ": failed, 0 bytes, ")) << line;
    EXPECT_NE(line.find(": " + c.reason), std::string::npos) << "wanted \"" << c.reason << "\" in " << line;
  }
  // The good job is not held up by the others, and no failed one leaves a file, a .part or a .map.
  EXPECT_EQ(FileSha256Hex(out.pathOf("good.bin")), FileSha256Hex(good));
  EXPECT_EQ(FilesIn(out.path()), std::vector<std::string>{"good.bin"});
}

// A wrong command line exits with 2, which tells it apart from the 1 of a failed download. The
// complaint goes to stderr and stdout stays empty, so a reader of the summary lines sees no job.
TEST(EngineFetchTest, UsageErrorsExitWithTwo) {
  TempDir logs;
  // In order: no URL at all, a connection count of zero, a limit that is not a number, an --out
  // that is no folder although two URLs need one, and an unknown option. With a single URL, --out
  // may name the file itself.
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"--connections", "0", "http://127.0.0.1/a"},
      {"--limit", "fast", "http://127.0.0.1/a"},
      {"--out", logs.pathOf("not-a-folder"), "http://127.0.0.1/a", "http://127.0.0.1/b"},
      {"--frobnicate", "http://127.0.0.1/a"},
  };
  for (const auto& command : commands) {
    EngineFetchProcess fetch(command, logs.path());
    EXPECT_EQ(fetch.Wait(kFetchDeadline), 2) << fetch.Errors();
    EXPECT_TRUE(fetch.Errors().starts_with("engine-fetch: ")) << fetch.Errors();
    EXPECT_EQ(fetch.Output(), "");
  }
}

// Help that was asked for is a result, not an error, so it goes to stdout and stderr stays empty.
// The second command shows that --help also wins between other options and a URL.
TEST(EngineFetchTest, HelpPrintsTheUsageAndExitsWithZero) {
  TempDir logs;
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"--connections", "3", "--help", "http://127.0.0.1/a"},
  };
  for (const auto& command : commands) {
    EngineFetchProcess fetch(command, logs.path());
    EXPECT_EQ(fetch.Wait(kFetchDeadline), 0) << fetch.Errors();
    EXPECT_TRUE(fetch.Output().starts_with("usage: engine-fetch ")) << fetch.Output();
    EXPECT_EQ(fetch.Errors(), "");
  }
}
