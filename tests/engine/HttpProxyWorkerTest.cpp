/*
 * Drives HttpParentThread through HTTP and HTTPS proxies on the local machine, and once directly,
 * and checks the job's status, the file and what the peers saw. Each test first fills the shared
 * EngineSettings, then builds an HttpBench for one URL and runs the worker on it, so settings have
 * to be complete before the run. ScriptedServer serves where the exact request bytes matter,
 * HttpProxyPeer with NginxPeer where a whole transfer has to pass. The TLS tests also put the
 * peer's CA file into the settings, without which even a valid certificate would have no known
 * issuer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HttpBench.h"
#include "RavlinCore/Base64.h"
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/HttpThread.h"
#include "support/HttpProxyPeer.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/TestData.h"

namespace {

using namespace TestSupport;
using namespace Exceptions;
using namespace EventsHandling;
using Threads::HttpParentThread;

// Each proxy gets its own user and password, so the Proxy-Authorization line of a recorded request
// tells which of the two entries the worker used. Callers pass port 1 for the proxy that must stay
// unused.
void UseProxies(uint16_t httpPort, uint16_t httpsPort) {
  auto settings = EngineSettings::Instance();
  settings->SetHttpProxy(true, "127.0.0.1", httpPort, std::string("http-user"), std::string("http-pass"));
  settings->SetHttpsProxy(true, "127.0.0.1", httpsPort, std::string("tls-user"), std::string("tls-pass"));
  settings->Update([](EngineSettingsValues& v) { v.anyProxyEnabled = true; });
}

// The path comes from an NginxPeer's certificates, so the peer has to exist first, and the call
// has to come before RunWorker.
void TrustCa(const std::string& caFile) {
  EngineSettings::Instance()->Update([&](EngineSettingsValues& v) { v.tlsCaFile = caFile; });
}

TEST(HttpProxyWorker, HttpJobsNameTheWholeUrlWithTheirProxysCredentials) {
  ShortTimeouts timeouts;
  ScriptedServer proxy({{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), Close()}});
  UseProxies(proxy.port(), 1);
  // The host lies under the reserved .example domain, which public DNS does not resolve: the job
  // can only succeed if the worker leaves the name to the proxy.
  HttpBench bench("http://files.example:8080/dir/a.bin");
  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
  EXPECT_EQ(bench.FileBytes(), "hello");
  ASSERT_TRUE(proxy.waitForFinished(1));
  // The request is compared as one string, so an added, missing or reordered header fails too.
  // Port 8080 stays in both the request line and Host because it is not HTTP's default, and
  // Referer is the URL cut after its last slash.
  EXPECT_EQ(proxy.connection(0).received,
            "GET http://files.example:8080/dir/a.bin HTTP/1.1\r\nUser-Agent: Quorv Downloader\r\n"
            "Host: files.example:8080\r\nPragma: no-cache\r\nAccept: */*\r\nConnection: close\r\n"
            "Cache-Control: no-cache\r\nProxy-Connection: keep-alive\r\nProxy-Authorization: Basic " +
                Base64Encode("http-user:http-pass") + "\r\nReferer: http://files.example:8080/dir/\r\n\r\n");
  const std::string via = "127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(bench.handler.LogTexts(JOBLOG_CONNECTING_PROXY), std::vector<std::string>{via});
  EXPECT_EQ(bench.handler.LogTexts(JOBLOG_CONNECTED_PROXY), std::vector<std::string>{via});
}

TEST(HttpProxyWorker, HttpJobsGoThroughTinyproxyUnlessTheirServerIsBypassed) {
  ShortTimeouts timeouts;
  NginxPeer nginx;
  const std::string content = RandomBytes(30000, 6);
  nginx.putFile("a.bin", content);
  struct Case {
    const char* name;
    std::string proxyUser;  // the proxy's own; its password is "proxy-secret"
    std::string givenUser;  // what the settings give
    std::string givenPassword;
    std::string host;  // of the job's URL
    std::vector<std::string> bypass;
    int32_t status;
    int32_t errorCode;
    bool proxied;
  };
  // A missing password ends with the proxy's 407, a wrong one as a protocol error with 401. The
  // bypassed row gives no credentials to a proxy that wants them, so contacting it would show up
  // as a failure. In the last row "LOCALHOST" does not match the host "localhost": bypass entries
  // are compared with letter case, and the job still goes through the proxy.
  const Case cases[] = {
      {"open proxy", "", "", "", "127.0.0.1", {}, STATUS_DONE, 0, true},
      {"proxy with a password", "kavo", "kavo", "proxy-secret", "127.0.0.1", {}, STATUS_DONE, 0, true},
      {"password missing", "kavo", "", "", "127.0.0.1", {}, STATUS_AUTH_REQUIRED, 407, true},
      {"password wrong", "kavo", "kavo", "guess", "127.0.0.1", {}, STATUS_PROTOCOL_ERROR, 401, true},
      {"server bypassed", "kavo", "", "", "127.0.0.1", {"localhost", "127.0.0.1"}, STATUS_DONE, 0, false},
      {"bypass entry in other letter case", "", "", "", "localhost", {"LOCALHOST"}, STATUS_DONE, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpProxyPeer proxy({{}, c.proxyUser, c.proxyUser.empty() ? "" : "proxy-secret"});
    EngineSettings::Instance()->SetHttpProxy(true, "127.0.0.1", proxy.port(), c.givenUser, c.givenPassword);
    EngineSettings::Instance()->Update([&](EngineSettingsValues& v) {
      v.anyProxyEnabled = true;
      // Assigned in every pass, even when empty, so that one case's bypass list does not carry
      // over to the next.
      v.noProxyHosts = c.bypass;
    });
    // One nginx serves all cases and its log keeps growing, so requests are counted from here.
    const size_t served = nginx.accessLog().size();
    HttpBench bench(nginx.httpUrl("/a.bin", c.host));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    EXPECT_EQ(bench.handler.LogTexts(JOBLOG_CONNECTING_PROXY).size(), c.proxied ? 1u : 0u);
    // A proxied request line holds the absolute URL, a direct one only the path; finding the URL
    // in the proxy's log therefore proves the route.
    const std::string relayed = "GET " + nginx.httpUrl("/a.bin", c.host);
    EXPECT_EQ(proxy.log().find(relayed) != std::string::npos, c.proxied) << proxy.log();
    if (c.status != STATUS_DONE) {
      EXPECT_FALSE(std::filesystem::exists(bench.target));
      continue;
    }
    // Comparing digests keeps a failure message short; the content itself is 30000 random bytes.
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    EXPECT_EQ(nginx.accessLog(served + 1).size(), served + 1);
  }
}

// A refused CONNECT ends the job before anything is sent to the site. Of the refusals here only
// 407 gives STATUS_AUTH_REQUIRED; the others share one status, and LastErrorCode keeps the proxy's
// own code to tell them apart.
TEST(HttpProxyWorker, TunnelRequestAndItsRefusals) {
  ShortTimeouts timeouts;
  struct Case {
    std::string answer;
    bool httpProxyForAll;  // the HTTP proxy serves HTTPS jobs too
    int32_t status;
    int32_t errorCode;
  };
  const Case cases[] = {
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false, STATUS_AUTH_REQUIRED, 407},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", false, STATUS_HTTPPROXY_CONNECT_FAILED, 403},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", false, STATUS_HTTPPROXY_CONNECT_FAILED, 502},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", true, STATUS_HTTPPROXY_CONNECT_FAILED, 502},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + (c.httpProxyForAll ? " from the HTTP proxy" : ""));
    ScriptedServer proxy({{ReadUntil("\r\n\r\n"), Send(c.answer), Close()}});
    if (c.httpProxyForAll) {
      UseProxies(proxy.port(), 1);
      // Nothing in this loop turns the flag off again, so cases that need it off belong before the
      // one that sets it.
      EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.useHttpProxyForAll = true; });
    } else {
      UseProxies(1, proxy.port());
    }
    // The site's credentials are set only so that a leak into the CONNECT request would break the
    // exact comparison below.
    HttpBench bench("https://files.example/a.bin", [](DownloadEntity& p) {
      p.useAuthorization = true;
      p.user = "site-user";
      p.password = "site-pass";
    });
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_EQ(bench.job->LastErrorCode(), c.errorCode);
    // The URL names no port, yet the expected request has 443 in both places, since a CONNECT
    // target must carry a port.
    ASSERT_TRUE(proxy.waitForFinished(1));
    // The proxy hears its own credentials, and nothing of the site's.
    EXPECT_EQ(proxy.connection(0).received,
              "CONNECT files.example:443 HTTP/1.1\r\nProxy-Connection: keep-alive\r\nHost: files.example:443\r\n"
              "User-Agent: Quorv Downloader\r\nProxy-Authorization: Basic " +
                  Base64Encode(c.httpProxyForAll ? "http-user:http-pass" : "tls-user:tls-pass") + "\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(bench.target));
  }
}

TEST(HttpProxyWorker, HttpsThroughTinyproxyTunnelsVerifiedTls) {
  ShortTimeouts timeouts;
  NginxOptions options;
  options.https = true;
  NginxPeer nginx(options);
  const std::string content = RandomBytes(50000, 4);
  nginx.putFile("a.bin", content);
  TrustCa(nginx.certificates().caFile());
  struct Case {
    const char* name;
    std::string proxyUser;  // the proxy's own
    std::string givenUser;  // what the settings give
    int32_t status;
  };
  const Case cases[] = {
      {"open proxy", "", "", STATUS_DONE},
      {"proxy with a password", "kavo", "kavo", STATUS_DONE},
      {"password missing", "kavo", "", STATUS_AUTH_REQUIRED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpProxyPeer proxy({{nginx.httpsPort()}, c.proxyUser, c.proxyUser.empty() ? "" : "proxy-secret"});
    EngineSettings::Instance()->SetHttpsProxy(true, "127.0.0.1", proxy.port(), c.givenUser,
                                              std::string(c.givenUser.empty() ? "" : "proxy-secret"));
    EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.anyProxyEnabled = true; });
    const size_t served = nginx.accessLog().size();
    HttpBench bench(nginx.httpsUrl("/a.bin", "localhost"));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    if (c.status != STATUS_DONE) continue;
    EXPECT_EQ(Sha256Hex(bench.FileBytes()), Sha256Hex(content));
    const std::vector<std::string> log = nginx.accessLog(served + 1);
    ASSERT_EQ(log.size(), served + 1);
    // The 50000 bytes are the whole file and "-" means that no Range header came. The SNI name is
    // the site's, which shows that the TLS handshake ran with nginx through the tunnel and not
    // with the proxy.
    EXPECT_EQ(log.back(), "GET /a.bin 200 50000 range=\"-\" sni=\"localhost\"");
  }
}

TEST(HttpProxyWorker, TunnelledTlsIsVerifiedAsADirectConnectionIs) {
  ShortTimeouts timeouts;
  NginxOptions options;
  options.https = true;
  options.certificate = ServerCertificate::WrongHost;
  NginxPeer nginx(options);
  nginx.putFile("a.bin", "secret content");
  TrustCa(nginx.certificates().caFile());
  HttpProxyPeer proxy({{nginx.httpsPort()}, "", ""});
  EngineSettings::Instance()->SetHttpsProxy(true, "127.0.0.1", proxy.port());
  EngineSettings::Instance()->Update([](EngineSettingsValues& v) { v.anyProxyEnabled = true; });
  HttpBench bench(nginx.httpsUrl("/a.bin", "localhost"));
  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_TLS_VERIFY_FAILED);
  EXPECT_FALSE(std::filesystem::exists(bench.target));
  // An empty log means that the handshake was given up before any request went through the tunnel.
  EXPECT_TRUE(nginx.accessLog().empty());
}

TEST(HttpProxyWorker, HttpsDirectVerifiesTheServersCertificate) {
  ShortTimeouts timeouts;
  struct Case {
    ServerCertificate certificate;
    int32_t status;
  };
  // Only the certificate differs between the rows; name, validity period and issuer each have to
  // be enough for a refusal on their own.
  const Case cases[] = {
      {ServerCertificate::Valid, STATUS_DONE},
      {ServerCertificate::WrongHost, STATUS_TLS_VERIFY_FAILED},
      {ServerCertificate::Expired, STATUS_TLS_VERIFY_FAILED},
      {ServerCertificate::UntrustedIssuer, STATUS_TLS_VERIFY_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.certificate));
    NginxOptions options;
    options.https = true;
    options.certificate = c.certificate;
    NginxPeer nginx(options);
    nginx.putFile("a.bin", "secret content");
    TrustCa(nginx.certificates().caFile());
    HttpBench bench(nginx.httpsUrl("/a.bin", "localhost"));
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    if (c.status == STATUS_DONE) {
      EXPECT_EQ(bench.FileBytes(), "secret content");
      // 14 is the length of "secret content".
      EXPECT_EQ(nginx.accessLog(1).at(0), "GET /a.bin 200 14 range=\"-\" sni=\"localhost\"");
    } else {
      EXPECT_FALSE(std::filesystem::exists(bench.target));
    }
  }
}

}  // namespace
