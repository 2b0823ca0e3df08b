// The FTP workers against proftpd: logins, files, resume, FTP over TLS and proxies.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FtpBench.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/FtpThread.h"
#include "support/FtpPeer.h"
#include "support/HttpProxyPeer.h"
#include "support/SocksPeer.h"
#include "support/TestData.h"

namespace {

using namespace FtpTesting;
using namespace TestSupport;
using namespace Exceptions;
using Threads::FtpParentThread;
using Threads::FtpResumedThread;

// proftpd's command log with the trailing reply codes, for commands that matter here.
std::vector<std::string> Commands(const FtpPeer& ftp, size_t atLeast) {
  std::vector<std::string> lines;
  // The count is applied before the QUIT lines are dropped, so the result can be shorter than
  // atLeast; callers check the size before they index into it.
  for (const std::string& line : ftp.commandLog(atLeast)) {
    if (line.rfind("QUIT", 0) != 0) lines.push_back(line);
  }
  return lines;
}

// Searches on from one character past each hit, so overlapping matches count too; the proxy tests
// use it to count connections in a log.
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The lines of proftpd's TLS log on accepted data connections.
std::vector<std::string> DataConnectionsAccepted(const FtpPeer& ftp) {
  std::vector<std::string> lines;
  for (const std::string& line : ftp.tlsLog()) {
    if (line.find("data connection accepted") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Both logins run against one server, so its command log keeps growing; `logged` marks where the
// current worker's commands begin.
TEST(FtpWorkersOnProftpd, UserAndAnonymousLoginsDownloadTheFile) {
  struct Case {
    const char* name;
    bool anonymous;
  };
  const Case cases[] = {{"user", false}, {"anonymous", true}};
  TestSettings settings;
  FtpPeer ftp;
  const std::string content = RandomBytes(300000, 21);
  ftp.putFile("dir/a file.bin", content);
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The anonymous login depends on the machine the tests run on, so this case is skipped rather
    // than failed where it is not available.
    if (c.anonymous && !FtpPeer::anonymousAvailable()) continue;
    FtpBench bench(ftp.url("/dir/a file.bin"), [&](DownloadEntity& p) {
      p.user = c.anonymous ? "anonymous" : ftp.user();
      p.password = c.anonymous ? EngineSettings::Instance()->Snapshot()->anonymousPassword : ftp.password();
    });
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_DONE) << bench.job->LastErrorCode();
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    // The size is expected to be reported exactly once, although both the listing and the SIZE
    // reply can carry it.
    EXPECT_EQ(bench.handler.SizesKnown(), std::vector<int64_t>{300000});
    EXPECT_TRUE(bench.job->Resumable());

    // One plain download takes eleven commands, from USER to RETR, so the log must hold eleven
    // more than the earlier cases left behind.
    const std::vector<std::string> all = Commands(ftp, logged + 11);
    ASSERT_GE(all.size(), logged + 11);
    // Cuts out this worker's eleven commands: for a second case starting at 11 these are entries
    // 11 to 21.
    const std::vector<std::string> log(all.begin() + logged, all.begin() + logged + 11);
    logged = all.size();
    const std::string user = c.anonymous ? "anonymous" : ftp.user();
    // REST 50 followed by REST 0 probes whether the server can restart, and the 550 to CWD shows
    // that the path is not a folder. Each of the two PASV commands opens one data connection,
    // first for the listing and then for the file.
    const std::vector<std::string> expected = {
        "USER " + user + " 331", "PASS (hidden) 230",          "TYPE I 200",
        "REST 50 350",           "REST 0 350",                 "CWD dir/a file.bin 550",
        "PASV 227",              "LIST -la dir/a file.bin 226", "SIZE dir/a file.bin 213",
        "PASV 227",              "RETR dir/a file.bin 226"};
    EXPECT_EQ(log, expected);
  }
}

TEST(FtpWorkersOnProftpd, ResumedWorkerFetchesOnlyTheStoredGap) {
  TestSettings settings;
  FtpPeer ftp;
  const std::string content = RandomBytes(200000, 23);
  ftp.putFile("a.bin", content);
  FtpBench bench(ftp.url("/a.bin"), [&](DownloadEntity& p) {
    p.user = ftp.user();
    p.password = ftp.password();
    p.fileSize = 200000;
    // A map entry is a start and a length, not a start and an end: 150000 + 50000 reaches the file
    // size of 200000.
    p.downloadMap = {{150000, 50000}};
  });
  // What the earlier run stored; the gap holds marks that must be overwritten.
  std::ofstream(bench.target, std::ios::binary) << content.substr(0, 150000) << std::string(50000, 'x');
  EXPECT_EQ(bench.RunWorker<FtpResumedThread>(), STATUS_DONE) << bench.job->LastErrorCode();
  EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
  const std::vector<std::string> log = Commands(ftp, 12);
  // Ends the test before log[10] and log[11] are read from a log that is too short. Ten commands
  // come first, from USER to the second PASV, so the restart is at index 10.
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log[10], "REST 150000 350");
  EXPECT_EQ(log[11], "RETR a.bin 226");
}

// The job only says that it is secure; whether TLS starts at once or after AUTH follows from the
// port in the settings. The untrusted issuer must stop the worker with its own status instead of
// falling back to a plain connection.
TEST(FtpWorkersOnProftpd, SecureJobsSpeakTlsOnControlAndData) {
  struct Case {
    const char* name;
    FtpTls tls;
    ServerCertificate certificate;
    int32_t status;
  };
  const Case cases[] = {
      {"explicit", FtpTls::Explicit, ServerCertificate::Valid, STATUS_DONE},
      {"implicit", FtpTls::Implicit, ServerCertificate::Valid, STATUS_DONE},
      {"untrusted certificate", FtpTls::Explicit, ServerCertificate::UntrustedIssuer, STATUS_TLS_VERIFY_FAILED},
  };
  const std::string content = RandomBytes(150000, 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtpOptions options;
    options.tls = c.tls;
    options.certificate = c.certificate;
    FtpPeer ftp(options);
    ftp.putFile("s.bin", content);
    TestSettings settings([&](EngineSettingsValues& v) {
      // The test certificates come from an authority of their own, so the workers must be told its
      // file or even the valid certificate would be refused.
      v.tlsCaFile = ftp.certificates().caFile();
      // The job's port equals the implicit TLS port only in this case; otherwise the setting keeps
      // its default and the worker asks for TLS with AUTH.
      if (c.tls == FtpTls::Implicit) v.ftpImplicitTlsPort = ftp.port();
    });
    FtpBench bench(ftp.url("/s.bin"), [&](DownloadEntity& p) {
      p.user = ftp.user();
      p.password = ftp.password();
      p.isSecureFtp = true;
    });
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), c.status) << bench.job->LastErrorCode();
    // A refused certificate leaves no file and no finished command sequence to compare.
    if (c.status != STATUS_DONE) continue;
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    const std::vector<std::string> log = Commands(ftp, 6);
    std::vector<std::string> tlsCommands;
    for (const std::string& line : log) {
      // Keeps only the commands that set up TLS, in the order they were sent, so the login and
      // transfer commands around them do not matter here.
      if (line.rfind("AUTH", 0) == 0 || line.rfind("PBSZ", 0) == 0 || line.rfind("PROT", 0) == 0) {
        tlsCommands.push_back(line);
      }
    }
    // With implicit TLS the control connection is encrypted from its first byte, so there is no
    // AUTH; PBSZ and PROT are still needed to protect the data connections.
    const std::vector<std::string> expected =
        c.tls == FtpTls::Explicit ? std::vector<std::string>{"AUTH TLS 234", "PBSZ 0 200", "PROT P 200"}
                                  : std::vector<std::string>{"PBSZ 0 200", "PROT P 200"};
    EXPECT_EQ(tlsCommands, expected);
    // Data connections resume the control connection's TLS session, as servers may demand.
    const std::vector<std::string> accepted = DataConnectionsAccepted(ftp);
    // Without this check an empty log would pass the loop below without testing anything.
    EXPECT_FALSE(accepted.empty());
    for (const std::string& line : accepted) EXPECT_NE(line.find("resumed session"), std::string::npos) << line;
  }
}

// An FTP server with TLS on demand and a file, for downloads through a proxy.
class ProxiedFtp {
 public:
  // The body runs after all members are built, so the content exists when the file is put on the
  // server. Options() is static because it is called while the object is still under construction.
  ProxiedFtp() : ftp(Options()) { ftp.putFile("p.bin", content); }

  // Downloads the file through the proxy the settings edit configures; relayed(), when given, counts the
  // connections the proxy has relayed so far.
  void Download(const std::function<void(EngineSettingsValues&)>& proxy, bool secure,
                const std::function<size_t()>& relayed) {
    TestSettings settings([&](EngineSettingsValues& v) {
      v.anyProxyEnabled = true;
      v.tlsCaFile = ftp.certificates().caFile();
      // Applied last, so the caller's edit can override the common values set above it.
      proxy(v);
    });
    // The proxy's log spans all cases of a test, so only the growth since this point belongs to
    // this download.
    const size_t relayedBefore = relayed ? relayed() : 0;
    FtpBench bench(ftp.url("/p.bin"), [&](DownloadEntity& p) {
      p.user = ftp.user();
      p.password = ftp.password();
      p.isSecureFtp = secure;
    });
    EXPECT_EQ(bench.RunWorker<FtpParentThread>(), STATUS_DONE) << bench.job->LastErrorCode();
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    // Control, listing and file: every connection went to the proxy, none to the server.
    for (const LogLine& line : bench.handler.Log()) {
      EXPECT_NE(line.code, EventsHandling::JOBLOG_CONNECTING) << line.text;
    }
    // One connection each for control, listing and file makes three; a data connection that
    // bypassed the proxy would leave fewer.
    EXPECT_EQ(bench.handler.LogTexts(EventsHandling::JOBLOG_CONNECTED_PROXY).size(), 3u);
    if (relayed) {
      EXPECT_EQ(relayed() - relayedBefore, 3u);
    }
  }

  const std::string content = RandomBytes(120000, 25);
  FtpPeer ftp;

 private:
  static FtpOptions Options() {
    FtpOptions options;
    options.tls = FtpTls::Explicit;
    return options;
  }
};

TEST(FtpWorkersOnProftpd, ControlAndDataGoThroughTheSocksProxy) {
  struct Case {
    const char* name;
    // Read only for cases without a login; the microsocks entry below always sets version 5.
    int32_t socksVersion;
    bool withLogin;
    bool secure;
  };
  const Case cases[] = {
      {"SOCKS5", 5, false, false},
      {"SOCKS4", 0, false, false},
      {"SOCKS5 with user and password", 5, true, false},
      {"FTP over TLS through SOCKS5", 5, false, true},
  };
  ProxiedFtp server;
  DantePeer dante;
  MicrosocksPeer microsocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto proxy = [&](EngineSettingsValues& v) {
      v.proxyFlags = PROXY_FLAG_SOCKS;
      v.socksProxy = c.withLogin
                         ? ProxyServer{microsocks.port(), "127.0.0.1", 5, microsocks.user(), microsocks.password()}
                         : ProxyServer{dante.port(), "127.0.0.1", c.socksVersion, "", ""};
    };
    // microsocks keeps no log to count its relays in.
    std::function<size_t()> relayed;
    // Left empty for the login case, which makes Download skip the relay count and rely on the
    // job's own log alone.
    if (!c.withLogin) relayed = [&] { return Occurrences(dante.log(), "tcp/connect ["); };
    server.Download(proxy, c.secure, relayed);
  }
}

TEST(FtpWorkersOnProftpd, ControlAndDataGoThroughAnHttpProxysTunnels) {
  struct Case {
    const char* name;
    bool withLogin;
    bool secure;
  };
  const Case cases[] = {
      {"HTTP proxy", false, false},
      {"HTTP proxy with user and password", true, false},
      {"FTP over TLS through an HTTP proxy", false, true},
  };
  ProxiedFtp server;
  // The proxy tunnels only to the server's control and passive ports.
  HttpProxyOptions open;
  open.connectPorts = {server.ftp.port()};
  // The server picks a passive port from this range for each data connection, so leaving one out
  // would make the proxy refuse some tunnels and the test fail now and then.
  for (unsigned i = 0; i < FtpPeer::kPassivePorts; ++i) {
    open.connectPorts.push_back(static_cast<uint16_t>(server.ftp.firstPassivePort() + i));
  }
  // Copied after the port list is complete, so both proxies allow the same ports and differ only
  // in the login.
  HttpProxyOptions login = open;
  login.user = "proxyuser";
  login.password = "proxypass";
  HttpProxyPeer tinyproxy(open);
  HttpProxyPeer tinyproxyWithLogin(login);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpProxyPeer& peer = c.withLogin ? tinyproxyWithLogin : tinyproxy;
    const auto proxy = [&](EngineSettingsValues& v) {
      // The HTTP proxy serves FTP jobs only when it serves every protocol.
      v.proxyFlags = PROXY_FLAG_SOCKS | PROXY_FLAG_HTTP;
      v.useHttpProxyForAll = true;
      v.httpProxy = {peer.port(), "127.0.0.1", 0, c.withLogin ? login.user : "", c.withLogin ? login.password : ""};
    };
    // Both peers keep their logs over the cases, and the plain proxy serves two of them; Download
    // subtracts the earlier count.
    server.Download(proxy, c.secure, [&] { return Occurrences(peer.log(), "): CONNECT "); });
  }
}

}  // namespace
