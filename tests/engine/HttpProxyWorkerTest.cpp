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

void UseProxies(uint16_t httpPort, uint16_t httpsPort) {
  auto settings = EngineSettings::Instance();
  settings->SetHttpProxy(true, "127.0.0.1", httpPort, std::string("http-user"), std::string("http-pass"));
  settings->SetHttpsProxy(true, "127.0.0.1", httpsPort, std::string("tls-user"), std::string("tls-pass"));
  settings->Update([](EngineSettingsValues& v) { v.anyProxyEnabled = true; });
}

void TrustCa(const std::string& caFile) {
  EngineSettings::Instance()->Update([&](EngineSettingsValues& v) { v.tlsCaFile = caFile; });
}

TEST(HttpProxyWorker, HttpJobsNameTheWholeUrlWithTheirProxysCredentials) {
  ShortTimeouts timeouts;
  ScriptedServer proxy({{ReadUntil("\r\n\r\n"), Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), Close()}});
  UseProxies(proxy.port(), 1);
  HttpBench bench("http://files.example:8080/dir/a.bin");
  EXPECT_EQ(bench.RunWorker<HttpParentThread>(), STATUS_DONE);
  EXPECT_EQ(bench.FileBytes(), "hello");
  ASSERT_TRUE(proxy.waitForFinished(1));
  EXPECT_EQ(proxy.connection(0).received,
            "GET http://files.example:8080/dir/a.bin HTTP/1.1\r\nUser-Agent: Quorv Downloader\r\n"
            "Host: files.example:8080\r\nPragma: no-cache\r\nAccept: */*\r\nConnection: close\r\n"
            "Cache-Control: no-cache\r\nProxy-Connection: keep-alive\r\nProxy-Authorization: Basic " +
                Base64Encode("http-user:http-pass") + "\r\nReferer: http://files.example:8080/dir/\r\n\r\n");
  const std::string via = "127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(bench.handler.LogTexts(JOBLOG_CONNECTING_PROXY), std::vector<std::string>{via});
  EXPECT_EQ(bench.handler.LogTexts(JOBLOG_CONNECTED_PROXY), std::vector<std::string>{via});
}

TEST(HttpProxyWorker, TunnelRequestAndItsRefusals) {
  ShortTimeouts timeouts;
  struct Case {
    std::string answer;
    int32_t status;
    int32_t errorCode;
  };
  const Case cases[] = {
      {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", STATUS_AUTH_REQUIRED, 407},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", STATUS_HTTPPROXY_CONNECT_FAILED, 403},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", STATUS_HTTPPROXY_CONNECT_FAILED, 502},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ScriptedServer proxy({{ReadUntil("\r\n\r\n"), Send(c.answer), Close()}});
    UseProxies(1, proxy.port());
    HttpBench bench("https://files.example/a.bin", [](DownloadEntity& p) {
      p.useAuthorization = true;
      p.user = "site-user";
      p.password = "site-pass";
    });
    EXPECT_EQ(bench.RunWorker<HttpParentThread>(), c.status);
    EXPECT_EQ(bench.job->lastErrorCode, c.errorCode);
    ASSERT_TRUE(proxy.waitForFinished(1));
    // The proxy hears nothing of the site's own credentials.
    EXPECT_EQ(proxy.connection(0).received,
              "CONNECT files.example:443 HTTP/1.1\r\nProxy-Connection: keep-alive\r\nHost: files.example:443\r\n"
              "User-Agent: Quorv Downloader\r\nProxy-Authorization: Basic " +
                  Base64Encode("tls-user:tls-pass") + "\r\n\r\n");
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
    EXPECT_EQ(log.back(), "GET /a.bin 200 50000 range=\"-\" sni=\"localhost\"");
  }
}

TEST(HttpProxyWorker, HttpsDirectVerifiesTheServersCertificate) {
  ShortTimeouts timeouts;
  struct Case {
    ServerCertificate certificate;
    int32_t status;
  };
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
      EXPECT_EQ(nginx.accessLog(1).at(0), "GET /a.bin 200 14 range=\"-\" sni=\"localhost\"");
    } else {
      EXPECT_FALSE(std::filesystem::exists(bench.target));
    }
  }
}

}  // namespace
