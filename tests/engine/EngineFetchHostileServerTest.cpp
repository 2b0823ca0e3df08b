// engine-fetch against servers that change the file under a partial download or answer what they should
// not: it continues only the version its partial file holds, and says what went wrong.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "EngineFetchProcess.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kTimeout{120};
constexpr size_t kSize = 200000;

// One file in two versions of the same size and type, told apart by their tags (with characters a map
// file must escape). The first answer is cut after half the file, once a map has been written.
class ChangingFile {
 public:
  ChangingFile()
      : server([this](const std::string& request, size_t connection) { return Answer(request, connection); }) {}

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/f.bin"; }
  std::string Content() const { return contents[version]; }
  std::string Tag() const { return "\"v" + std::to_string(version) + "&<x>\""; }

  std::atomic<int> version{0};
  const std::string contents[2] = {RandomBytes(kSize, 41), RandomBytes(kSize, 42)};
  ScriptedServer server;

 private:
  Script Answer(const std::string& request, size_t connection) {
    const std::string fields = "Content-Type: application/octet-stream\r\nETag: " + Tag() + "\r\n";
    std::smatch match;
    const bool partial = std::regex_search(request, match, std::regex("Range: bytes=([0-9]+)-")) &&
                         request.find("\r\nIf-Range: " + Tag() + "\r\n") != std::string::npos;
    if (!partial) {
      const std::string head = "HTTP/1.1 200 OK\r\n" + fields + "Content-Length: " + std::to_string(kSize) + "\r\n\r\n";
      if (connection == 0) {
        return {Send(head + Content().substr(0, kSize / 2)), Stall(std::chrono::milliseconds(1500)), Close()};
      }
      return {Send(head + Content()), Close()};
    }
    const size_t from = std::stoul(match[1]);
    return {Send("HTTP/1.1 206 Partial\r\n" + fields + "Content-Range: bytes " + std::to_string(from) + "-" +
                 std::to_string(kSize - 1) + "/" + std::to_string(kSize) +
                 "\r\nContent-Length: " + std::to_string(kSize - from) + "\r\n\r\n" + Content().substr(from)),
            Close()};
  }
};

}  // namespace

TEST(EngineFetchHostileServerTest, ContinuesOnlyTheVersionItsPartialFileHolds) {
  struct Case {
    const char* name;
    bool changed;        // between the two runs
    std::string reason;  // of the second run; empty: it completes
  };
  const Case cases[] = {
      {"unchanged", false, ""},
      {"changed", true, "the file on the server changed since the partial download, which was dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangingFile file;
    TempDir out;
    TempDir logs;
    const std::string path = out.pathOf("f.bin");
    const auto run = [&] {
      EngineFetchProcess fetch({"--connections", "1", "--out", path, file.Url()}, logs.path());
      const int code = fetch.Wait(kTimeout);
      return std::make_pair(code, fetch.LineFor(path));
    };

    // Cut after half the file: the partial file and its map stay.
    const auto [cutCode, cutLine] = run();
    ASSERT_EQ(cutCode, 1) << cutLine;
    ASSERT_TRUE(fs::exists(path + ".map")) << cutLine;
    if (c.changed) file.version = 1;

    const auto [code, line] = run();
    // Every ranged request names the version the map was written for.
    size_t ranged = 0;
    for (size_t i = 1; i < file.server.connectionCount(); ++i) {
      const std::string request = file.server.connection(i).received;
      if (request.find("Range:") == std::string::npos) continue;
      ++ranged;
      EXPECT_NE(request.find("\r\nIf-Range: \"v0&<x>\"\r\n"), std::string::npos) << request;
    }
    if (c.reason.empty()) {
      EXPECT_EQ(code, 0) << line;
      EXPECT_EQ(ranged, 1u) << "the second run continues the first";
      EXPECT_EQ(FileSha256Hex(path), Sha256Hex(file.Content()));
      continue;
    }
    EXPECT_EQ(code, 1) << line;
    EXPECT_NE(line.find(": " + c.reason), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(path + ".part"));
    EXPECT_FALSE(fs::exists(path + ".map"));
    // Nothing of the old version is kept: the next run fetches the new one whole.
    const auto [againCode, againLine] = run();
    EXPECT_EQ(againCode, 0) << againLine;
    EXPECT_EQ(FileSha256Hex(path), Sha256Hex(file.Content()));
  }
}

TEST(EngineFetchHostileServerTest, FailuresSayWhatTheServerDid) {
  ScriptedServer server([](const std::string& request, size_t) {
    const auto answer = [](const std::string& header) { return Script{Send(header + "\r\nsome bytes"), Close()}; };
    if (request.starts_with("GET /to-ftp.bin ")) {
      return answer("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1:1/pub/f.bin\r\n");
    }
    if (request.starts_with("GET /bad-length.bin ")) return answer("HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n");
    if (request.starts_with("GET /bare-cr.bin ")) return answer("HTTP/1.1 302 Found\r\nLocation: /a\rb.bin\r\n");
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    if (request.starts_with("GET /chunk-size.bin ")) return Script{Send(chunked + "zz\r\nabc\r\n0\r\n\r\n"), Close()};
    if (request.starts_with("GET /chunk-overflow.bin ")) {
      return Script{Send(chunked + "3\r\nabc\r\n1000000000000000\r\nabc\r\n0\r\n\r\n"), Close()};
    }
    return answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1009/5000\r\nContent-Length: 10\r\n");
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"to-ftp.bin", "the server redirected to ftp://127.0.0.1:1/pub/f.bin, which changes the protocol to FTP"},
      {"bad-length.bin", "malformed answer from the server"},
      {"bare-cr.bin", "malformed answer from the server"},
      {"chunk-size.bin", "malformed answer from the server"},
      {"chunk-overflow.bin", "malformed answer from the server"},
      {"part.bin", "unexpected answer from the server: HTTP/1.1 206 Partial Content"},
  };
  TempDir out;
  TempDir logs;
  std::vector<std::string> arguments = {"--out", out.path()};
  for (const Case& c : cases) arguments.push_back(base + "/" + c.file);

  EngineFetchProcess fetch(arguments, logs.path());

  EXPECT_EQ(fetch.Wait(kTimeout), 1) << fetch.Output() << fetch.Errors();
  for (const Case& c : cases) {
    const std::string line = fetch.LineFor(out.pathOf(c.file));
    EXPECT_TRUE(line.starts_with(out.pathOf(c.file) + ": failed, 0 bytes, ")) << line;
    EXPECT_NE(line.find(": " + c.reason), std::string::npos) << "wanted \"" << c.reason << "\" in " << line;
    // What the server said is no passing fault: it is not asked again.
    size_t asked = 0;
    for (size_t i = 0; i < server.connectionCount(); ++i) {
      asked += server.connection(i).received.starts_with("GET /" + c.file + " ") ? 1 : 0;
    }
    EXPECT_EQ(asked, 1u) << c.file;
  }
  EXPECT_TRUE(fs::is_empty(out.path()));
}
