// Proxy connectors: tunnels through real SOCKS and HTTP proxies, and the exact SOCKS framing and
// refusals against the scripted server.
#include "RavlinCore/EngineSettings.h"
#include "RavlinCore/Exceptions.h"
#include "RavlinCore/ProxyConnector.h"
#include "RavlinCore/SocketConnector.h"
#include "RavlinCore/SocketStream.h"

#include "SocketStreamExchange.h"
#include "support/FreePort.h"
#include "support/HttpProxyPeer.h"
#include "support/NginxPeer.h"
#include "support/ScriptedServer.h"
#include "support/SocksPeer.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <ace/INET_Addr.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace TestSupport;
using std::chrono::milliseconds;

// Five seconds, used for the connector's three timeouts and for each read in ReadExactly, so a
// stuck exchange ends as a failed test instead of a hang.
const ACE_Time_Value kTimeout(5);
// What the scripted proxy sends after its reply: it must reach the worker untouched.
const std::string kGreeting = "220 ready\r\n";
// The target as the worker gives it: the job server's resolved address and its name.
const ACE_INET_Addr kTarget(8021, "127.0.0.1");
// The name is 13 bytes long, and the expected SOCKS5 requests below spell that length out as a
// literal 13. Changing the name means changing those bytes too. The same holds for port 8021,
// which appears as 0x1F 0x55 (31 * 256 + 85).
const std::string kTargetHost = "files.example";

// Takes ints so that values above 127, such as 0xFF, can be listed without a narrowing error.
// Appending byte by byte also keeps zeros, where a string built from a C literal would end:
// Bytes({5, 0}) has length 2.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// 05 00 00 01 + 127.0.0.1 + port: a granted CONNECT.
const std::string kGranted = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x55});

// The edit runs after the timeouts are set, so a test can override them. Each call builds a new
// object, so one case's edit can't leak into another.
std::shared_ptr<EngineSettingsValues> Settings(const std::function<void(EngineSettingsValues&)>& edit = {}) {
  auto values = std::make_shared<EngineSettingsValues>();
  values->receiveTimeout = values->sendTimeout = values->connectTimeout = kTimeout;
  if (edit) {
    edit(*values);
  }
  return values;
}

// The host comes last because nearly all tests use the loopback default; an empty user and
// password stand for a proxy without credentials.
ProxyServer Server(uint16_t port, std::string user = {}, std::string password = {}, std::string host = "127.0.0.1") {
  ProxyServer server;
  server.port = port;
  server.host = std::move(host);
  server.user = std::move(user);
  server.password = std::move(password);
  return server;
}

// Members are initialised in declaration order and the connector is built from the stream's
// handle, so the stream has to stay first.
struct Connection {
  Sockets::Socket_Stream stream;
  Sockets::Socket_Connector connector{stream.get_handle()};
};

// Reads exactly length bytes from what the connector left in the stream.
std::string ReadExactly(Sockets::Generic_Socket_Stream& stream, size_t length) {
  std::string bytes;
  char buffer[256];
  // A recv may return only part of the data, hence the loop; 64 passes bound it. On a timeout, an
  // error or a close it returns what has arrived, and the caller's comparison then fails on the
  // short string.
  for (int pass = 0; pass < 64 && bytes.size() < length; ++pass) {
    // Asking for no more than is still missing leaves any later bytes in the stream.
    const ssize_t n = stream.recv(buffer, std::min(sizeof buffer, length - bytes.size()), kTimeout);
    if (n <= 0) {
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

// The two fields of a ThreadException that the tests compare, copied out so they outlive the catch
// block.
struct Failure {
  int32_t status;
  int32_t errorCode;
};

// Runs the connector; the failure it raises, or {-1, -1} when it raised none.
Failure Raised(const std::function<void()>& connect) {
  // Only ThreadException is translated. Another exception type passes through and fails the test,
  // and a Connect that merely returns -1 counts as raising nothing.
  try {
    connect();
  } catch (const Exceptions::ThreadException& e) {
    return {e.status, e.errorCode};
  }
  return {-1, -1};
}

TEST(ProxyConnectorTest, SocksTunnelsReachTheServer) {
  NginxPeer nginx;
  const std::string file = nginx.putRandomFile("socks.bin", 50000, 3);
  DantePeer dante;
  MicrosocksPeer microsocks;

  // Holds a factory instead of a connector, so each connector is created inside the loop. The
  // lambdas refer to the peers and settings by reference, which therefore must be declared before
  // the table.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Proxy::ProxyConnector>()> make;
  };
  const auto settings = Settings();
  const Case cases[] = {
      {"SOCKS4", [&] { return std::make_unique<Proxy::Socks4Proxy>(settings, Server(dante.port())); }},
      {"SOCKS5", [&] { return std::make_unique<Proxy::Socks5Proxy>(settings, Server(dante.port())); }},
      {"SOCKS5 with password",
       [&] {
         return std::make_unique<Proxy::Socks5Proxy>(
             settings, Server(microsocks.port(), microsocks.user(), microsocks.password()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection;
    const ACE_INET_Addr target(nginx.httpPort(), "127.0.0.1");
    // The connector made here is a temporary and is gone after this statement. The fetch that
    // follows shows that the tunnel lives in the stream alone.
    ASSERT_EQ(c.make()->Connect(target, connection.connector, connection.stream, "127.0.0.1"), 1);
    EXPECT_EQ(FetchBody(connection.stream, "/socks.bin"), ReadFileBytes(file));
  }
}

TEST(ProxyConnectorTest, Socks5WrongPasswordIsRefused) {
  MicrosocksPeer microsocks;
  Proxy::Socks5Proxy proxy(Settings(), Server(microsocks.port(), microsocks.user(), "wrong"));
  Connection connection;
  // Nothing needs to listen on kTarget: the exchange ends at the password step, before a CONNECT
  // is sent.
  const Failure failure = Raised([&] { proxy.Connect(kTarget, connection.connector, connection.stream, "127.0.0.1"); });
  EXPECT_EQ(failure.status, Exceptions::STATUS_SOCKS5_AUTH_FAILED);
  // The 2 is the number of the username/password method, not the status byte of the proxy's
  // refusal. The scripted refusal below answers with 1 and still expects 2.
  EXPECT_EQ(failure.errorCode, 2);
}

// The HTTP proxy connector only opens the connection; the request that follows is the worker's.
TEST(ProxyConnectorTest, HttpProxyConnectionCarriesTheWorkersRequest) {
  NginxPeer nginx;
  const std::string file = nginx.putRandomFile("proxied.bin", 50000, 5);
  HttpProxyPeer tinyproxy;
  Proxy::HTTPProxy proxy(Settings(), Server(tinyproxy.port()));
  Connection connection;
  // The target given here is not nginx's address. The body can still arrive because the request
  // carries nginx's full URL, from which the proxy learns where to go.
  ASSERT_EQ(proxy.Connect(kTarget, connection.connector, connection.stream, kTargetHost), 1);
  const std::string url = nginx.httpUrl("/proxied.bin");
  EXPECT_EQ(FetchBody(connection.stream, url), ReadFileBytes(file));
}

struct FramingCase {
  const char* name;
  std::string user;
  std::string password;
  std::string targetHost;
  Script script;
  std::string expectedRequest;  // every byte the proxy must have received
};

// In most cases the greeting is sent together with the final reply, so a connector that reads even
// one byte beyond its reply would swallow the start of it. The replies differ in length by address
// type, which forces the connector to work out where each one ends.
TEST(ProxyConnectorTest, Socks5SendsExactRequestsAndLeavesWhatFollowsTheReply) {
  // 255 is the largest length that fits the single length byte; 256 is covered by the overlong
  // test.
  const std::string longHost(255, 'h');
  // Version 5, command CONNECT, a reserved zero, address type 3 (a domain name), its length, the
  // name and the port: 5 + 13 + 2 = 20 bytes.
  const std::string connectRequest = Bytes({5, 1, 0, 3, 13}) + kTargetHost + Bytes({0x1F, 0x55});
  const std::string domainReply = Bytes({5, 0, 0, 3, 9}) + "proxy.lan" + Bytes({0x1F, 0x55});
  // Address type 4 carries 16 address bytes, here fifteen zeros and a 1, which is ::1. With the
  // header and port the reply is 22 bytes, against 10 for an IPv4 one.
  const std::string ipv6Reply = Bytes({5, 0, 0, 4}) + std::string(15, '\0') + Bytes({1, 0x1F, 0x55});
  // Each ReadBytes count must match the request exactly, or the script and the connector wait for
  // each other. The password message takes 1 + 1 + 4 + 1 + 6 = 13 bytes for "kavo" and "secret",
  // and the long-host CONNECT takes 5 + 255 + 2 = 262. The method offer is 5, 1, 0 without
  // credentials and 5, 1, 2 with them, so only one method is ever offered.
  const std::vector<FramingCase> cases = {
      {"no credentials",
       "",
       "",
       kTargetHost,
       {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(connectRequest.size()), Send(kGranted + kGreeting)},
       Bytes({5, 1, 0}) + connectRequest},
      {"user and password",
       "kavo",
       "secret",
       kTargetHost,
       {ReadBytes(3), Send(Bytes({5, 2})), ReadBytes(13), Send(Bytes({1, 0})), ReadBytes(connectRequest.size()),
        Send(kGranted + kGreeting)},
       Bytes({5, 1, 2}) + Bytes({1, 4}) + "kavo" + Bytes({6}) + "secret" + connectRequest},
      {"every reply in one-byte pieces",
       "kavo",
       "secret",
       kTargetHost,
       {ReadBytes(3), SendInPieces(Bytes({5, 2}), 1, milliseconds(20)), ReadBytes(13),
        SendInPieces(Bytes({1, 0}), 1, milliseconds(20)), ReadBytes(connectRequest.size()),
        SendInPieces(kGranted, 1, milliseconds(20)), Send(kGreeting)},
       Bytes({5, 1, 2}) + Bytes({1, 4}) + "kavo" + Bytes({6}) + "secret" + connectRequest},
      {"reply naming a host",
       "",
       "",
       kTargetHost,
       {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(connectRequest.size()), Send(domainReply + kGreeting)},
       Bytes({5, 1, 0}) + connectRequest},
      {"reply naming an IPv6 address",
       "",
       "",
       kTargetHost,
       {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(connectRequest.size()), Send(ipv6Reply + kGreeting)},
       Bytes({5, 1, 0}) + connectRequest},
      {"host name of 255 bytes",
       "",
       "",
       longHost,
       {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(262), Send(kGranted + kGreeting)},
       Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 255}) + longHost + Bytes({0x1F, 0x55})},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.script});
    Proxy::Socks5Proxy proxy(Settings(), Server(server.port(), c.user, c.password));
    Connection connection;
    ASSERT_EQ(proxy.Connect(kTarget, connection.connector, connection.stream, c.targetHost), 1);
    EXPECT_EQ(ReadExactly(connection.stream, kGreeting.size()), kGreeting);
    // The script has to finish before the recorded bytes are compared, otherwise the record might
    // still be growing.
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, c.expectedRequest);
  }
}

// The error code has three sources: the proxy's own byte for a refused method or CONNECT, the
// method number 2 for a refused password, and an errno value when the reply is malformed or cut
// short.
TEST(ProxyConnectorTest, Socks5RefusalsRaiseTheirStatusWithTheProxysCode) {
  const std::string connectRequest = Bytes({5, 1, 0, 3, 13}) + kTargetHost + Bytes({0x1F, 0x55});
  struct Case {
    std::string name;
    std::string user;
    Script script;
    Failure expected;
  };
  // A vector, because the loop below adds more cases. A method the client did not offer is refused
  // like 0xFF: with user "kavo" only method 2 is offered, so the answer 0 fails with code 0.
  std::vector<Case> cases = {
      {"no acceptable method",
       "",
       {ReadBytes(3), Send(Bytes({5, 0xFF}))},
       {Exceptions::STATUS_SOCKS5_GSSAUTH_FAILED, 0xFF}},
      {"password method offered without credentials",
       "",
       {ReadBytes(3), Send(Bytes({5, 2}))},
       {Exceptions::STATUS_SOCKS5_GSSAUTH_FAILED, 2}},
      {"no authentication chosen over the password",
       "kavo",
       {ReadBytes(3), Send(Bytes({5, 0}))},
       {Exceptions::STATUS_SOCKS5_GSSAUTH_FAILED, 0}},
      {"password refused",
       "kavo",
       {ReadBytes(3), Send(Bytes({5, 2})), ReadBytes(13), Send(Bytes({1, 1}))},
       {Exceptions::STATUS_SOCKS5_AUTH_FAILED, 2}},
      {"reply of unknown address type",
       "",
       {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(connectRequest.size()), Send(Bytes({5, 0, 0, 9, 0, 0}))},
       {Exceptions::STATUS_SOCKS5_RECV_FAILED, EPROTO}},
      {"closed inside the reply",
       "",
       {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(connectRequest.size()), Send(Bytes({5, 0, 0, 1, 127})), Close()},
       {Exceptions::STATUS_SOCKS5_RECV_FAILED, ECONNRESET}},
  };
  // 1 to 8 are the failure codes SOCKS5 defines for a reply. Code 5, for example, sends 5, 5, 0, 1
  // and six zeros, and must come back as STATUS_SOCKS5_FAILED with 5.
  for (int code = 1; code <= 8; ++code) {
    cases.push_back({"CONNECT refused with code " + std::to_string(code),
                     "",
                     {ReadBytes(3), Send(Bytes({5, 0})), ReadBytes(connectRequest.size()),
                      Send(Bytes({5, code, 0, 1, 0, 0, 0, 0, 0, 0}))},
                     {Exceptions::STATUS_SOCKS5_FAILED, code}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.script});
    // The password is set in all cases, even those with an empty user. They still expect method 2
    // to be rejected, so an empty user alone means no credentials.
    Proxy::Socks5Proxy proxy(Settings(), Server(server.port(), c.user, "secret"));
    Connection connection;
    const Failure failure =
        Raised([&] { proxy.Connect(kTarget, connection.connector, connection.stream, kTargetHost); });
    EXPECT_EQ(failure.status, c.expected.status);
    EXPECT_EQ(failure.errorCode, c.expected.errorCode);
  }
}

// A field cut to its length byte would name another host or another user: refused before connecting.
TEST(ProxyConnectorTest, Socks5OverlongFieldsAreRefusedBeforeAnythingIsSent) {
  // One byte over the limit: 256 cut to a single byte would become length 0.
  const std::string tooLong(256, 'x');
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    std::string targetHost;
    int32_t status;
  };
  const Case cases[] = {
      {"host name", "", "", tooLong, Exceptions::STATUS_SOCKS5_SEND_FAILED},
      {"user", tooLong, "secret", kTargetHost, Exceptions::STATUS_SOCKS5_AUTH_FAILED},
      {"password", "kavo", tooLong, kTargetHost, Exceptions::STATUS_SOCKS5_AUTH_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({{ReadBytes(3)}});
    Proxy::Socks5Proxy proxy(Settings(), Server(server.port(), c.user, c.password));
    Connection connection;
    const Failure failure =
        Raised([&] { proxy.Connect(kTarget, connection.connector, connection.stream, c.targetHost); });
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.errorCode, EMSGSIZE);
    // The script is ready to read, so a count of zero shows that the length check comes before the
    // connection is opened.
    EXPECT_EQ(server.connectionCount(), 0u);
  }
}

// SOCKS4 carries the target as port and IPv4 address, so the host name passed to Connect must not
// appear in the request. The user id follows the eight fixed bytes and ends with a zero.
TEST(ProxyConnectorTest, Socks4SendsItsUserIdAndReadsAnEightByteReply) {
  const std::string request = Bytes({4, 1, 0x1F, 0x55, 127, 0, 0, 1});
  const std::string granted = Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::string userId;  // empty: the default
    Script reply;
    int result;
    bool greetingKept;
  };
  // 0x5A grants and 0x5B rejects. A rejection or an early close makes Connect return -1 without
  // raising, unlike the SOCKS5 connector, which throws in those situations.
  const Case cases[] = {
      {"granted", "", {Send(granted + kGreeting)}, 1, true},
      {"granted in pieces", "", {SendInPieces(granted, 3, milliseconds(20)), Send(kGreeting)}, 1, true},
      {"own user id", "kavo", {Send(granted + kGreeting)}, 1, true},
      {"rejected", "", {Send(Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}))}, -1, false},
      {"one byte, then closed", "", {Send(Bytes({0})), Close()}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The default id is four bytes, the first of value 3, so the whole request is 8 + 4 + 1 = 13
    // bytes.
    const std::string userId = c.userId.empty() ? Bytes({3, 'W', 'i', 'n'}) : c.userId;
    // The read step depends on the id's length, so it is built here and the case's reply steps are
    // appended after it.
    Script script{ReadBytes(request.size() + userId.size() + 1)};
    script.insert(script.end(), c.reply.begin(), c.reply.end());
    ScriptedServer server({script});
    // With an empty id the field is left alone, so the engine's own default is what gets tested.
    const auto settings = Settings([&](EngineSettingsValues& values) {
      if (!c.userId.empty()) {
        values.socks4UserId = c.userId;
      }
    });
    Proxy::Socks4Proxy proxy(settings, Server(server.port()));
    Connection connection;
    EXPECT_EQ(proxy.Connect(kTarget, connection.connector, connection.stream, kTargetHost), c.result);
    if (c.greetingKept) {
      EXPECT_EQ(ReadExactly(connection.stream, kGreeting.size()), kGreeting);
    }
    ASSERT_TRUE(server.waitForFinished(1));
    EXPECT_EQ(server.connection(0).received, request + userId + '\0');
  }
}

TEST(ProxyConnectorTest, UnreachableOrSilentProxiesRaiseTheirStatuses) {
  // A label longer than 63 bytes: refused by the resolver without asking any name server.
  const std::string unresolvable = std::string(64, 'a') + ".invalid";
  // The stall of 2000 ms outlasts the receive timeout of 300 ms set below, so the connector gives
  // up first and reports ETIME.
  ScriptedServer silent({{Stall(milliseconds(2000))}});
  const auto settings =
      Settings([](EngineSettingsValues& values) { values.receiveTimeout = ACE_Time_Value(0, 300000); });

  enum class Kind { Http, Socks4, Socks5 };
  struct Case {
    const char* name;
    Kind kind;
    ProxyServer server;
    Failure expected;
  };
  const RefusedPort closed;
  const uint16_t closedPort = closed.port();
  // An expected code of -2 marks cases whose error number is not compared. It differs from the -1
  // that Raised returns when nothing was thrown, and the status is checked in either case.
  const Case cases[] = {
      {"HTTP proxy unresolvable",
       Kind::Http,
       Server(80, "", "", unresolvable),
       {Exceptions::STATUS_HTTPPROXY_ADDR_FAILED, -2}},
      {"HTTP proxy refusing",
       Kind::Http,
       Server(closedPort),
       {Exceptions::STATUS_HTTPPROXY_CONNECT_FAILED, ECONNREFUSED}},
      {"SOCKS4 unresolvable",
       Kind::Socks4,
       Server(1080, "", "", unresolvable),
       {Exceptions::STATUS_SOCKS4_ADDR_FAILED, -2}},
      {"SOCKS4 refusing", Kind::Socks4, Server(closedPort), {Exceptions::STATUS_SOCKS4_CONNECT_FAILED, ECONNREFUSED}},
      {"SOCKS4 silent", Kind::Socks4, Server(silent.port()), {Exceptions::STATUS_SOCKS4_RECV_FAILED, ETIME}},
      {"SOCKS5 unresolvable",
       Kind::Socks5,
       Server(1080, "", "", unresolvable),
       {Exceptions::STATUS_SOCKS5_ADDR_FAILED, -2}},
      {"SOCKS5 refusing", Kind::Socks5, Server(closedPort), {Exceptions::STATUS_SOCKS5_CONNECT_FAILED, ECONNREFUSED}},
      {"SOCKS5 silent", Kind::Socks5, Server(silent.port()), {Exceptions::STATUS_SOCKS5_RECV_FAILED, ETIME}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Proxy::ProxyConnector> proxy;
    switch (c.kind) {
      case Kind::Http:
        proxy = std::make_unique<Proxy::HTTPProxy>(settings, c.server);
        break;
      case Kind::Socks4:
        proxy = std::make_unique<Proxy::Socks4Proxy>(settings, c.server);
        break;
      case Kind::Socks5:
        proxy = std::make_unique<Proxy::Socks5Proxy>(settings, c.server);
        break;
    }
    Connection connection;
    const Failure failure =
        Raised([&] { proxy->Connect(kTarget, connection.connector, connection.stream, kTargetHost); });
    EXPECT_EQ(failure.status, c.expected.status);
    // The resolver's failure leaves no error number worth checking.
    if (c.expected.errorCode != -2) {
      EXPECT_EQ(failure.errorCode, c.expected.errorCode);
    }
  }
}

// The FTP proxy connector reports a failed connection with RunTimeException and its code field,
// where the other connectors raise ThreadException, so Raised can't be used here.
TEST(ProxyConnectorTest, FtpProxyFailuresAreRuntimeErrors) {
  const RefusedPort closed;
  Proxy::FtpProxy proxy(Settings(), Server(closed.port()));
  Connection connection;
  try {
    proxy.Connect(kTarget, connection.connector, connection.stream, kTargetHost);
    ADD_FAILURE() << "connected to a closed port";
  } catch (const Exceptions::RunTimeException& e) {
    EXPECT_EQ(e.code, ECONNREFUSED);
  }
}

TEST(ProxyConnectorTest, CreateProxyConnectorBuildsTheChosenKindWithCopiesOfItsServer) {
  struct Case {
    const char* name;
    std::function<void(EngineSettingsValues&)> configure;
    Protocol protocol;
    // A pointer, since type_info can't be copied; the object that typeid yields lives until the
    // program ends.
    const std::type_info* kind;  // nullptr: no connector
    ProxyServer expected;
  };
  // The three servers share no port, user, password or host, so a connector built from the wrong
  // one fails the comparison.
  const ProxyServer http = Server(3128, "web", "pw1", "http.proxy");
  const ProxyServer ftp = Server(2121, "ftpu", "pw2", "ftp.proxy");
  ProxyServer socks = Server(1080, "sock", "pw3", "socks.proxy");
  const Case cases[] = {
      {"nothing enabled", [](EngineSettingsValues&) {}, PROTOCOL_HTTP, nullptr, {}},
      {"HTTP",
       [&](EngineSettingsValues& v) {
         v.proxyFlags = PROXY_FLAG_HTTP;
         v.httpProxy = http;
       },
       PROTOCOL_HTTP, &typeid(Proxy::HTTPProxy), http},
      {"FTP",
       [&](EngineSettingsValues& v) {
         v.proxyFlags = PROXY_FLAG_FTP;
         v.ftpProxy = ftp;
       },
       PROTOCOL_FTP, &typeid(Proxy::FtpProxy), ftp},
      {"SOCKS5",
       [&](EngineSettingsValues& v) {
         v.proxyFlags = PROXY_FLAG_SOCKS;
         v.socksProxy = socks;
         // Version 5 selects the SOCKS5 connector. The SOCKS cases ask for the FTP protocol, which
         // shows that the SOCKS flag also applies to FTP jobs.
         v.socksProxy.socksVersion = 5;
       },
       PROTOCOL_FTP, &typeid(Proxy::Socks5Proxy), socks},
      {"SOCKS4 goes without credentials",
       [&](EngineSettingsValues& v) {
         v.proxyFlags = PROXY_FLAG_SOCKS;
         v.socksProxy = socks;
         // Version 0 yields the SOCKS4 connector. The configured server has a user and password,
         // yet the expected one has neither: the factory must drop them.
         v.socksProxy.socksVersion = 0;
       },
       PROTOCOL_FTP, &typeid(Proxy::Socks4Proxy), Server(1080, "", "", "socks.proxy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto connector = Proxy::CreateProxyConnector(Settings(c.configure), c.protocol);
    if (c.kind == nullptr) {
      EXPECT_EQ(connector, nullptr);
      // The expected server is empty in this case and there is no connector to compare it with.
      continue;
    }
    ASSERT_NE(connector, nullptr);
    // Applied to a reference to a polymorphic object, typeid gives the type actually built;
    // applied to the smart pointer it would name the pointer's type.
    const Proxy::ProxyConnector& made = *connector;
    EXPECT_EQ(typeid(made), *c.kind);
    EXPECT_EQ(connector->host, c.expected.host);
    EXPECT_EQ(connector->port, c.expected.port);
    EXPECT_EQ(connector->user, c.expected.user);
    EXPECT_EQ(connector->password, c.expected.password);
  }
}

}  // namespace
