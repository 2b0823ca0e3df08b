// engine-fetch with "user:password@" in its URLs: the credentials log in to nginx (Basic) and proftpd, and the
// password never comes back, neither in what the program prints nor in the URL it sends on (the Referer).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFetchProcess.h"
#include "support/FtpPeer.h"
#include "support/NginxPeer.h"
#include "support/TempDir.h"
#include "support/TestData.h"

using namespace TestSupport;

namespace {

// Every password below holds it; the program's output must not.
constexpr std::string_view kSecretMark = "Zq9";

// "http://127.0.0.1:8080/x" with "user:password@" put before the host.
std::string WithUserInfo(const std::string& url, const std::string& userInfo) {
  const size_t hostStart = url.find("://") + 3;
  return url.substr(0, hostStart) + userInfo + "@" + url.substr(hostStart);
}

}  // namespace

TEST(EngineFetchCredentialsTest, UrlCredentialsLogInAndAreNeverShown) {
  NginxOptions options;
  options.basicAuth = {{"/private/", "alice", "Zq9 s3cret@x:y/z"}, {"/raw/", "bob", "Zq9@raw"}};
  // A credential in the URL the engine sends on would reach the server in the Referer: refuse such requests.
  options.extraConfig = "    if ($http_referer ~ \"Zq9\") { return 403; }";
  NginxPeer nginx(options);
  FtpOptions ftpOptions;
  ftpOptions.password = "Zq9-ftp";
  FtpPeer ftp(ftpOptions);

  constexpr std::string_view completed = "completed, 100000 bytes, ";
  constexpr std::string_view refused = "failed, 0 bytes, ";
  struct Case {
    std::string what;
    std::string url;
    std::string file;
    std::string_view outcome;  // how the summary line goes on after "<path>: "
    std::string reason;        // and what it ends with (a completed file is checked by its hash)
  };
  const std::vector<Case> cases = {
      {"percent-encoded password", WithUserInfo(nginx.httpUrl("/private/a.bin"), "alice:Zq9%20s3cret%40x%3Ay%2Fz"),
       "a.bin", completed, ""},
      {"raw @ in the password", WithUserInfo(nginx.httpUrl("/raw/b.bin"), "bob:Zq9@raw"), "b.bin", completed, ""},
      {"FTP user instead of anonymous", WithUserInfo(ftp.url("/c.bin"), "kavo:Zq9-ftp"), "c.bin", completed, ""},
      {"wrong password", WithUserInfo(nginx.httpUrl("/private/d.bin"), "alice:Zq9-wrong"), "d.bin", refused,
       ": server error: HTTP/1.1 401 Unauthorized"},
      {"a user name alone sends no credentials", WithUserInfo(nginx.httpUrl("/private/e.bin"), "alice"), "e.bin",
       refused, ": server error: HTTP/1.1 401 Unauthorized"},
      {"bad URL", "http://alice:Zq9-bad@127.0.0.1:99999/private/f.bin", "f.bin", refused,
       ": bad URL http://127.0.0.1:99999/private/f.bin: the port is not a number from 1 to 65535"},
  };
  std::vector<std::string> hashes;
  for (size_t i = 0; i < cases.size(); ++i) {
    hashes.push_back(FileSha256Hex(nginx.putRandomFile(cases[i].file, 100'000, i)));
    ftp.putRandomFile(cases[i].file, 100'000, i);
  }
  TempDir out;
  TempDir logs;
  std::vector<std::string> arguments = {"--connections", "2", "--out", out.path()};
  for (const Case& c : cases) arguments.push_back(c.url);

  EngineFetchProcess fetch(arguments, logs.path());

  EXPECT_EQ(fetch.Wait(std::chrono::seconds(120)), 1) << fetch.Output() << fetch.Errors();
  const std::string printed = fetch.Output() + fetch.Errors();
  EXPECT_EQ(printed.find(kSecretMark), std::string::npos) << printed;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string path = out.pathOf(cases[i].file);
    std::string line;
    for (const std::string& candidate : fetch.OutputLines()) {
      if (candidate.starts_with(path + ": ")) line = candidate;
    }
    EXPECT_TRUE(line.starts_with(path + ": " + std::string(cases[i].outcome))) << printed;
    EXPECT_TRUE(line.ends_with(cases[i].reason)) << line;
    if (cases[i].outcome == completed) {
      EXPECT_EQ(FileSha256Hex(path), hashes[i]);
    }
  }
  bool loggedIn = false;
  for (const std::string& command : ftp.commandLog(1)) loggedIn = loggedIn || command.starts_with("USER kavo ");
  EXPECT_TRUE(loggedIn) << "the FTP job logged in as the URL's user";
}
