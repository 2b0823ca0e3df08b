// The worker base on the wire: connecting directly, through danted and tinyproxy as the settings choose,
// each connect failure with its status, and the receive loop against a scripted peer.
#include <gtest/gtest.h>

#include <ace/INET_Addr.h>
#include <ace/Time_Value.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "RavlinCore/EventHandler.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/Protocol.h"
#include "RavlinCore/SocketFactory.h"
#include "ScriptedWorker.h"
#include "support/FreePort.h"
#include "support/HttpProxyPeer.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/SocksPeer.h"

namespace {

using namespace TestSupport;
using EventsHandling::JOBLOG_CONNECTED;
using EventsHandling::JOBLOG_CONNECTED_PROXY;
using EventsHandling::JOBLOG_CONNECTING;
using EventsHandling::JOBLOG_CONNECTING_PROXY;

// Five seconds, given to connect, send and receive alike by ShortenTimeouts and passed directly to
// the send and receive calls of the TLS test.
const ACE_Time_Value kConnectTimeout(5);

// Sets all three timeouts at once, so a test that wants a different value for one of them has to
// assign it after this call.
void ShortenTimeouts(EngineSettingsValues& v) { v.connectTimeout = v.receiveTimeout = v.sendTimeout = kConnectTimeout; }

std::string At(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// What one worker did: the status it ended with, its error code and every byte it received.
struct Outcome {
  // Stays -1 if ThreadBody never calls the body, so a worker that did not run fails the status
  // comparison instead of looking finished.
  int32_t status = -1;
  int32_t errorCode = 0;
  std::string received;
};

// The body every worker class follows: a fresh pair, the proxy decision, connect, then receive until
// the end; a raised status becomes the result.
Outcome Download(ScriptedWorker& worker, uint16_t targetPort, const std::string& request = {}) {
  Outcome outcome;
  // Kept apart from worker.body so that both ways of ending, a returned status and a raised one,
  // come out as a single return value.
  auto run = [&](ScriptedWorker& w) -> int32_t {
    try {
      w.ReplaceSockets(Sockets::CreateSockets(false));
      // The address is set by hand to loopback, so a job server name such as files.example never
      // has to resolve; that name still shows up in the log of a direct connect.
      w.serverAddress.set(targetPort, "127.0.0.1");
      // The decision is stored on the worker as well as passed to Connect, because the route test
      // reads useProxy back afterwards.
      w.useProxy = w.ShouldUseProxy(ProtocolOf(w.job.ActiveParameters().protocol));
      w.Connect(w.serverAddress, *w.stream, *w.connector, w.useProxy);
      // An empty request sends nothing and goes straight to receiving, which suits the scripted
      // peers that speak first. A failed send is returned, not raised, so errorCode stays 0.
      if (!request.empty() && w.stream->send_n(request.data(), request.size(), w.settings->sendTimeout) < 0) {
        return Exceptions::STATUS_SEND_REQUEST_ERROR;
      }
      char buffer[32768];
      // The cap keeps a peer that never stops sending from hanging the test: after 1000 blocks, at
      // most 32,768,000 bytes, the result is STATUS_UNKNOWN_ERROR.
      for (int block = 0; block < 1000; ++block) {
        const size_t size = w.ReadSizeUnderLimit(sizeof buffer);
        const ssize_t n = w.ReceiveBlock(*w.stream, buffer, size, w.settings->receiveTimeout);
        // Zero means the worker was stopped, not that the stream ended. Nothing in this loop
        // returns STATUS_DONE, so a normal close has to arrive as a raised status through the
        // catch below.
        if (n == 0) return Exceptions::STATUS_STOPPED;
        outcome.received.append(buffer, static_cast<size_t>(n));
      }
      return Exceptions::STATUS_UNKNOWN_ERROR;
    } catch (const Exceptions::ThreadException& e) {
      outcome.errorCode = e.errorCode;
      return e.status;
    }
  };
  // The assignment records the status for the test and also hands it to ThreadBody. The lambda
  // refers to locals of this function, so the worker must not run this body again once Download
  // has returned.
  worker.body = [&](ScriptedWorker& w) { return outcome.status = run(w); };
  worker.ThreadBody();
  return outcome;
}

TEST(GenericThreadConnectTest, SettingsChooseTheRouteAndEveryRouteReachesTheTarget) {
  const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\narrived";
  ScriptedServer target({Script{ReadUntil("\r\n\r\n"), Send(answer), Close()}});
  DantePeer dante;
  HttpProxyPeer tinyproxy;
  // A direct or SOCKS connection carries the bytes to the target unchanged, so the path alone is
  // enough. An HTTP proxy learns the target from the request line and needs the absolute form
  // below.
  const std::string origin = "GET /a HTTP/1.0\r\n\r\n";
  const std::string absolute = "GET http://" + At(target.port()) + "/a HTTP/1.0\r\n\r\n";

  enum Route { Direct, Socks, HttpProxy };
  struct Case {
    const char* name;
    uint8_t protocol;
    uint32_t flags;
    // 5 selects SOCKS5 and 0 selects SOCKS4; the HTTP proxy cases do not depend on it.
    int32_t socksVersion;
    bool httpForAll;
    std::vector<std::string> bypass;
    Route route;
  };
  // HTTP jobs use the HTTP proxy unless their server is bypassed, and ignore SOCKS. FTP jobs use
  // SOCKS, but with both flags set and httpForAll true the HTTP proxy wins.
  const Case cases[] = {
      {"HTTP job, HTTP proxy on", PROTOCOL_HTTP, PROXY_FLAG_HTTP, 0, false, {}, HttpProxy},
      {"HTTP job, server bypassed", PROTOCOL_HTTP, PROXY_FLAG_HTTP, 0, false, {"127.0.0.1"}, Direct},
      {"HTTP job, only SOCKS on", PROTOCOL_HTTP, PROXY_FLAG_SOCKS, 5, false, {}, Direct},
      {"FTP job, SOCKS5", PROTOCOL_FTP, PROXY_FLAG_SOCKS, 5, false, {}, Socks},
      {"FTP job, SOCKS4", PROTOCOL_FTP, PROXY_FLAG_SOCKS, 0, false, {}, Socks},
      {"FTP job, HTTP proxy for all", PROTOCOL_FTP, PROXY_FLAG_SOCKS | PROXY_FLAG_HTTP, 5, true, {}, HttpProxy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("127.0.0.1", c.protocol);
    WorkerBench::Configure([&](EngineSettingsValues& v) {
      ShortenTimeouts(v);
      v.anyProxyEnabled = true;
      v.proxyFlags = c.flags;
      v.useHttpProxyForAll = c.httpForAll;
      v.noProxyHosts = c.bypass;
      // Both proxies are filled in for every case, so the route depends only on the job's
      // protocol, the flags, httpForAll and the bypass list.
      v.httpProxy = {tinyproxy.port(), "127.0.0.1", 0, "", ""};
      v.socksProxy = {dante.port(), "127.0.0.1", c.socksVersion, "", ""};
    });
    auto worker = bench.MakeWorker();

    const Outcome outcome = Download(*worker, target.port(), c.route == HttpProxy ? absolute : origin);

    EXPECT_EQ(outcome.status, Exceptions::STATUS_DONE) << outcome.errorCode;
    // Only the body after the blank line is compared, since an HTTP proxy may change the header on
    // the way.
    EXPECT_EQ(outcome.received.substr(outcome.received.find("\r\n\r\n") + 4), "arrived") << outcome.received;
    const std::string via = c.route == Socks ? At(dante.port()) : At(tinyproxy.port());
    // A proxied connection logs the proxy's address in both events, not the target's. The whole
    // log is compared, so an extra or reordered event fails too.
    const std::vector<LogEvent> expected =
        c.route == Direct ? std::vector<LogEvent>{{JOBLOG_CONNECTING, At(target.port())},
                                                  {JOBLOG_CONNECTED, At(target.port())}}
                          : std::vector<LogEvent>{{JOBLOG_CONNECTING_PROXY, via}, {JOBLOG_CONNECTED_PROXY, via}};
    EXPECT_EQ(bench.Log(), expected);
    EXPECT_EQ(worker->useProxy, c.route != Direct);
  }
}

TEST(GenericThreadConnectTest, EachConnectFailureEndsWithItsStatus) {
  const RefusedPort closed;
  // This port is the target in every case and also the SOCKS5 proxy in the last one, so no case
  // can succeed by reaching a listener there.
  const uint16_t refused = closed.port();
  // A SOCKS4 proxy that reads the request and refuses it (0x5B).
  ScriptedServer socks4({Script{ReadBytes(13), Send(std::string("\x00\x5B\x00\x00\x00\x00\x00\x00", 8))}});
  struct Case {
    const char* name;
    uint32_t flags;
    ProxyServer socks;
    int32_t status;
    int32_t errorCode;
    std::vector<LogEvent> log;
  };
  // An unusable proxy port fails before anything is logged. The SOCKS4 refusal comes over a
  // working connection, so its error code is 0, while the two closed ports give ECONNREFUSED. No
  // case logs a connected event.
  const Case cases[] = {
      {"direct to a closed port", 0, {}, Exceptions::STATUS_CONNECT_ERROR, ECONNREFUSED,
       {{JOBLOG_CONNECTING, "files.example:" + std::to_string(refused)}}},
      {"proxy on, its port unusable", PROXY_FLAG_SOCKS, {0, "127.0.0.1", 5, "", ""},
       Exceptions::STATUS_NO_MATCH_PROXY_SETTINGS, 0, {}},
      {"SOCKS4 request refused", PROXY_FLAG_SOCKS, {socks4.port(), "127.0.0.1", 0, "", ""},
       Exceptions::STATUS_CANT_CONNECT_TO_PROXY, 0, {{JOBLOG_CONNECTING_PROXY, At(socks4.port())}}},
      {"SOCKS5 proxy not listening", PROXY_FLAG_SOCKS, {refused, "127.0.0.1", 5, "kavo", "socks-secret"},
       Exceptions::STATUS_SOCKS5_CONNECT_FAILED, ECONNREFUSED, {{JOBLOG_CONNECTING_PROXY, At(refused)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench("files.example", PROTOCOL_FTP);
    WorkerBench::Configure([&](EngineSettingsValues& v) {
      ShortenTimeouts(v);
      v.anyProxyEnabled = c.flags != 0;
      v.proxyFlags = c.flags;
      v.socksProxy = c.socks;
    });
    auto worker = bench.MakeWorker();

    const Outcome outcome = Download(*worker, refused);

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errorCode, c.errorCode);
    EXPECT_EQ(bench.Log(), c.log);
    // The proxy's credentials are taken before it is tried.
    EXPECT_EQ(worker->proxyUser, c.socks.user);
    EXPECT_EQ(worker->proxyPassword, c.socks.password);
  }
}

TEST(GenericThreadConnectTest, ReceiveEndsWithTheNormalStatusOnlyWhenThePeerCloses) {
  struct Case {
    const char* name;
    Script script;
    int32_t status;
    int32_t errorCode;
  };
  // Each script sends "abc" first, to show that bytes received before a failure are kept. The 50
  // ms pause before the reset gives the worker time to read them, because a reset can discard data
  // still waiting in the receive buffer.
  const Case cases[] = {
      {"peer closes", {Send("abc"), Close()}, Exceptions::STATUS_DONE, 0},
      {"peer falls silent", {Send("abc"), Stall(std::chrono::seconds(60))}, Exceptions::STATUS_RECEIVE_ERROR, ETIME},
      {"peer resets",
       {Send("abc"), Stall(std::chrono::milliseconds(50)), CloseAbruptly()},
       Exceptions::STATUS_RECEIVE_ERROR,
       ECONNRESET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer peer({c.script});
    WorkerBench bench("127.0.0.1");
    // ShortenTimeouts has to come first: it sets receiveTimeout to five seconds and would
    // overwrite the one second chosen here.
    WorkerBench::Configure([](EngineSettingsValues& v) {
      ShortenTimeouts(v);
      // Long enough for "abc" to arrive on a busy machine, far shorter than the silent peer's stall.
      v.receiveTimeout = ACE_Time_Value(1);
    });
    auto worker = bench.MakeWorker();
    // The 30 second limit checked below lies well above the one second receive timeout and well
    // below the 60 second stall, so it tells the two endings apart even on a slow machine.
    const auto start = std::chrono::steady_clock::now();

    const Outcome outcome = Download(*worker, peer.port());

    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errorCode, c.errorCode);
    EXPECT_EQ(outcome.received, "abc");
    // A silent peer's receive ends at its timeout, not when the peer gives up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST(GenericThreadConnectTest, TlsConnectionCarriesTheJobServerName) {
  NginxOptions options;
  options.https = true;
  NginxPeer nginx(options);
  nginx.putFile("a.txt", "over tls");
  struct Case {
    const char* name;
    std::string server;
    int32_t status;  // of the connect
  };
  const Case cases[] = {
      {"name on the certificate", "localhost", Exceptions::STATUS_DONE},
      {"name not on the certificate", "other.example", Exceptions::STATUS_TLS_VERIFY_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerBench bench(c.server, PROTOCOL_HTTPS);
    WorkerBench::Configure([&](EngineSettingsValues& v) {
      ShortenTimeouts(v);
      // Trusting the CA behind nginx's certificate leaves the server name as the only difference
      // between the two cases.
      v.tlsCaFile = nginx.certificates().caFile();
    });
    auto worker = bench.MakeWorker();
    // Passing true asks for a TLS pair, where Download asks for a plain one; this has to happen
    // before Connect, which uses both sockets.
    worker->ReplaceSockets(Sockets::CreateSockets(true));
    worker->serverAddress.set(nginx.httpsPort(), "127.0.0.1");

    // Connect reports failure only by raising, so STATUS_DONE here stands for a call that returned
    // normally.
    int32_t status = Exceptions::STATUS_DONE;
    try {
      worker->Connect(worker->serverAddress, *worker->stream, *worker->connector, false);
    } catch (const Exceptions::ThreadException& e) {
      status = e.status;
    }

    EXPECT_EQ(status, c.status);
    // After a failed verification there is no usable connection, so the request and the log check
    // apply to the localhost case alone.
    if (status != Exceptions::STATUS_DONE) continue;
    const std::string request = "GET /a.txt HTTP/1.0\r\nHost: localhost\r\n\r\n";
    ASSERT_EQ(worker->stream->send_n(request.data(), request.size(), kConnectTimeout),
              static_cast<ssize_t>(request.size()));
    char buffer[4096];
    EXPECT_GT(worker->ReceiveBlock(*worker->stream, buffer, sizeof buffer, kConnectTimeout), 0);
    worker->CloseConnection();
    // Both cases share one nginx, and exactly one line is expected because only the localhost case
    // sends a request. Another succeeding case would have to change this count.
    const std::vector<std::string> log = nginx.accessLog(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("sni=\"localhost\""), std::string::npos) << log[0];
  }
}

}  // namespace
