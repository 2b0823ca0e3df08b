// engine-fetch on FTP jobs that cannot give a file: the reason it prints names what the server did.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "EngineFetchProcess.h"
#include "FtpBench.h"
#include "support/ScriptedServer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace FtpTesting;
using namespace TestSupport;

namespace {

// A bound for a hung program; each run here takes well under a second.
constexpr std::chrono::seconds kFetchTimeout{20};

TEST(FtpFetchTest, ReasonsNameTheFolderOrTheServersReply) {
  // A folder, by its path and by the empty path of the login folder.
  ScriptedServer listings({{Send(UnixLine("a.bin", 10) + UnixLine("b.bin", 20)), Close()}});
  const auto folderDialogue = [&listings](const std::vector<Exchange>& changeFolder) {
    const std::vector<Exchange> listing = {{"PASV", PassiveReply(listings.port())},
                                           {"LIST -la", "150 Listing\r\n226 Done\r\n"}};
    return ControlScript(Join({LoginExchanges(), ProbeExchanges(), changeFolder, listing}));
  };
  ScriptedServer namedFolder({folderDialogue({{"CWD pub", "250 Directory changed\r\n"}})});
  ScriptedServer loginFolder({folderDialogue({})});

  // A file of unknown size whose transfer the server aborts once the data has ended.
  const std::string content = RandomBytes(70001, 18);
  ScriptedServer data({{Send(UnixLine("a.bin", content.size())), Close()}, {Send(content), Close()}});
  Script aborted = ControlScript(ParentExchanges(data.port(), "550 SIZE not allowed in ASCII mode\r\n"));
  aborted.push_back(Stall(Milliseconds(300)));
  aborted.push_back(Send("426 Connection closed; transfer aborted.\r\n"));
  aborted.push_back(ReadLine());
  ScriptedServer abort({aborted});

  struct Case {
    std::string url;
    std::string file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"ftp://127.0.0.1:" + std::to_string(namedFolder.port()) + "/pub", "pub",
       "the URL names an FTP folder (2 entries), not a file"},
      {"ftp://127.0.0.1:" + std::to_string(loginFolder.port()) + "/", "index.html",
       "the URL names an FTP folder (2 entries), not a file"},
      {"ftp://127.0.0.1:" + std::to_string(abort.port()) + "/a.bin", "a.bin",
       "FTP server ended the transfer: 426 Connection closed; transfer aborted."},
  };
  TempDir out;
  TempDir logs;
  std::vector<std::string> arguments = {"--out", out.path()};
  for (const Case& c : cases) arguments.push_back(c.url);

  EngineFetchProcess fetch(arguments, logs.path());

  EXPECT_EQ(fetch.Wait(kFetchTimeout), 1) << fetch.Output() << fetch.Errors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string line = fetch.LineFor(out.pathOf(c.file));
    EXPECT_TRUE(line.starts_with(out.pathOf(c.file) + ": failed, ")) << line;
    EXPECT_TRUE(line.ends_with(": " + c.reason)) << "wanted \"" << c.reason << "\" in " << line;
  }
}

}  // namespace
