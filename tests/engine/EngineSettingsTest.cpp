/*
 * Checks a settings record by changing it through its setters or Update and reading the outcome
 * from a new Snapshot. The cases go from the defaults through the proxy setters and the bypass
 * list to the rules that pick a proxy for a protocol. The tests before the last two work on values
 * of their own. The last two use the process-wide instance and destroy it when they finish, so
 * that whatever asks for it next starts from the defaults; the final one does this while several
 * threads read and write.
 */
#include "RavlinCore/EngineSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr Protocol kHttp = PROTOCOL_HTTP;
constexpr Protocol kHttps = PROTOCOL_HTTPS;
constexpr Protocol kFtp = PROTOCOL_FTP;

TEST(EngineSettingsTest, StartsWithTheDefaults) {
  const auto v = EngineSettings().Snapshot();
  // 3276800 bytes are 3200 KiB.
  EXPECT_EQ(v->minBytesPerNewThread, 3276800);
  EXPECT_EQ(v->retryDelaySeconds, 15);
  EXPECT_EQ(v->errorRetryCount, 5);
  EXPECT_EQ(v->maxThreadErrors, 5);
  EXPECT_EQ(v->receiveTimeout, ACE_Time_Value(30));
  EXPECT_EQ(v->sendTimeout, ACE_Time_Value(30));
  EXPECT_EQ(v->connectTimeout, ACE_Time_Value(30));
  EXPECT_FALSE(v->useHttpProxyForAll);
  EXPECT_FALSE(v->anyProxyEnabled);
  EXPECT_EQ(v->proxyFlags, 0u);
  EXPECT_EQ(v->userAgent, "Quorv Downloader");
  EXPECT_EQ(v->httpVersion, "1.1");
  EXPECT_TRUE(v->applicationSupportFolder.empty());
  EXPECT_TRUE(v->noProxyHosts.empty());
  EXPECT_EQ(v->httpProxy.port, 0);
  EXPECT_TRUE(v->socksProxy.host.empty());
}

// Each setter drives its own server and flag.
struct ProxySetter {
  const char* name;
  // A pointer to member lets one test body read whichever server the row's setter writes.
  ProxyServer EngineSettingsValues::*server;
  uint32_t flag;
  // A lambda without captures converts to this plain function pointer. That gives SetSocksProxy,
  // which takes a version as well, the same shape as the other three; its row always passes 5.
  bool (*set)(EngineSettings&, bool, const std::string&, int, const std::optional<std::string>&,
              const std::optional<std::string>&);
};

const ProxySetter kSetters[] = {
    {"http", &EngineSettingsValues::httpProxy, PROXY_FLAG_HTTP,
     [](EngineSettings& s, bool e, const std::string& h, int p, const std::optional<std::string>& u,
        const std::optional<std::string>& w) { return s.SetHttpProxy(e, h, p, u, w); }},
    {"https", &EngineSettingsValues::httpsProxy, PROXY_FLAG_HTTPS,
     [](EngineSettings& s, bool e, const std::string& h, int p, const std::optional<std::string>& u,
        const std::optional<std::string>& w) { return s.SetHttpsProxy(e, h, p, u, w); }},
    {"ftp", &EngineSettingsValues::ftpProxy, PROXY_FLAG_FTP,
     [](EngineSettings& s, bool e, const std::string& h, int p, const std::optional<std::string>& u,
        const std::optional<std::string>& w) { return s.SetFtpProxy(e, h, p, u, w); }},
    {"socks", &EngineSettingsValues::socksProxy, PROXY_FLAG_SOCKS,
     [](EngineSettings& s, bool e, const std::string& h, int p, const std::optional<std::string>& u,
        const std::optional<std::string>& w) { return s.SetSocksProxy(e, h, p, 5, u, w); }},
};

// The disabling call carries different values on purpose: only the flag may change, and the stored
// server must stay as it was. The second enabling call replaces host and port but passes no
// credentials, which means keep the stored ones.
TEST(EngineSettingsTest, DisablingAProxyKeepsItsValuesAndReEnablingKeepsCredentials) {
  for (const auto& setter : kSetters) {
    EngineSettings settings;
    EXPECT_TRUE(setter.set(settings, true, "proxy.lan", 3128, "alice", "s3cret")) << setter.name;
    EXPECT_TRUE(setter.set(settings, false, "ignored", 1, "bob", "other")) << setter.name;
    auto v = settings.Snapshot();
    EXPECT_EQ(v->proxyFlags, 0u) << setter.name;
    // Refers into the snapshot that v holds, so it must not be used once v is assigned the next
    // one below.
    const ProxyServer& kept = (*v).*setter.server;
    EXPECT_EQ(kept.host, "proxy.lan") << setter.name;
    EXPECT_EQ(kept.port, 3128) << setter.name;
    EXPECT_EQ(kept.user, "alice") << setter.name;
    EXPECT_EQ(kept.password, "s3cret") << setter.name;

    EXPECT_TRUE(setter.set(settings, true, "proxy2.lan", 8080, std::nullopt, std::nullopt)) << setter.name;
    v = settings.Snapshot();
    // Equality, not a bit test, so a setter that also switched on another proxy's flag would fail
    // here.
    EXPECT_EQ(v->proxyFlags, setter.flag) << setter.name;
    const ProxyServer& again = (*v).*setter.server;
    EXPECT_EQ(again.host, "proxy2.lan") << setter.name;
    EXPECT_EQ(again.port, 8080) << setter.name;
    EXPECT_EQ(again.user, "alice") << setter.name;
    EXPECT_EQ(again.password, "s3cret") << setter.name;
  }
}

TEST(EngineSettingsTest, SocksSetterStoresTheVersionOnlyWhenEnabling) {
  EngineSettings settings;
  settings.SetSocksProxy(true, "socks.lan", 1080, 4);
  // If this 0 were stored, the version chosen earlier would be lost, and ChooseProxy depends on
  // it: 5 gives Socks5Proxy, 0 gives Socks4Proxy.
  settings.SetSocksProxy(false, "socks.lan", 1080, 0);
  EXPECT_EQ(settings.Snapshot()->socksProxy.socksVersion, 4);
}

// A port that does not fit 16 bits must not wrap to another port; the proxy stays on but unusable,
// so its jobs fail instead of going direct.
TEST(EngineSettingsTest, OutOfRangeProxyPortLeavesTheProxyUnusable) {
  // Cut to 16 bits, -1 would become 65535 and 70000 would become 4464, both of which look like
  // usable ports.
  for (int port : {0, -1, 65536, 70000}) {
    EngineSettings settings;
    settings.Update([](EngineSettingsValues& v) { v.anyProxyEnabled = true; });
    EXPECT_FALSE(settings.SetHttpProxy(true, "proxy.lan", port)) << port;
    const auto v = settings.Snapshot();
    // Enabled together with a choice of None is how a caller tells an unusable proxy from a direct
    // connection, where the protocol is not enabled at all.
    EXPECT_TRUE(v->IsProxyEnabledFor(kHttp)) << port;
    EXPECT_EQ(v->ChooseProxy(kHttp).kind, ProxyKind::None) << port;
  }
  // The two ends of the valid range.
  for (int port : {1, 65535}) {
    EngineSettings settings;
    EXPECT_TRUE(settings.SetHttpProxy(true, "proxy.lan", port)) << port;
    EXPECT_EQ(settings.Snapshot()->ChooseProxy(kHttp).server.port, port);
  }
}

TEST(EngineSettingsTest, BypassListSplitsAtSpacesAndCommas) {
  // Runs of separators, also at the ends, produce no empty hosts. The listed form puts one space
  // after each host, the last one included, so it is not the text that was set.
  const struct {
    const char* text;
    std::vector<std::string> hosts;
    const char* listed;
  } cases[] = {
      {"alpha.lan, beta.lan,,gamma.lan", {"alpha.lan", "beta.lan", "gamma.lan"}, "alpha.lan beta.lan gamma.lan "},
      {" , localhost ,", {"localhost"}, "localhost "},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    EngineSettings settings;
    // Set first so that each row also proves the new list replaces the old one; the empty text has
    // to clear it.
    settings.SetNoProxyList("stale.lan");
    settings.SetNoProxyList(c.text);
    const auto v = settings.Snapshot();
    EXPECT_EQ(v->noProxyHosts, c.hosts) << c.text;
    EXPECT_EQ(v->GetNoProxyList(), c.listed) << c.text;
  }
}

TEST(EngineSettingsTest, BypassMatchesWholeNamesExactly) {
  EngineSettings settings;
  settings.SetNoProxyList("intranet.lan 10.0.0.1");
  const auto v = settings.Snapshot();
  EXPECT_TRUE(v->IsBypassed("intranet.lan"));
  EXPECT_TRUE(v->IsBypassed("10.0.0.1"));
  for (const char* server : {"INTRANET.lan", "www.intranet.lan", "intranet", "10.0.0.10", ""}) {
    EXPECT_FALSE(v->IsBypassed(server)) << server;
  }
}

// FTP counts as enabled through its own flag or the SOCKS one, HTTP and HTTPS only through their
// own. This is narrower than ChooseProxy, which picks the SOCKS server for those two as well. With
// the master switch off, even all four flags enable nothing.
TEST(EngineSettingsTest, ProxyIsEnabledPerProtocolOnlyUnderTheMasterSwitch) {
  const struct {
    uint32_t flags;
    bool any;
    bool http, https, ftp;
  } cases[] = {
      {PROXY_FLAG_SOCKS, true, false, false, true},
      {PROXY_FLAG_HTTP, true, true, false, false},
      {PROXY_FLAG_HTTPS, true, false, true, false},
      {PROXY_FLAG_FTP, true, false, false, true},
      {PROXY_FLAG_HTTP | PROXY_FLAG_HTTPS | PROXY_FLAG_FTP | PROXY_FLAG_SOCKS, false, false, false, false},
      {0, true, false, false, false},
  };
  for (const auto& c : cases) {
    EngineSettingsValues v;
    v.proxyFlags = c.flags;
    v.anyProxyEnabled = c.any;
    EXPECT_EQ(v.IsProxyEnabledFor(kHttp), c.http) << c.flags << " any " << c.any;
    EXPECT_EQ(v.IsProxyEnabledFor(kHttps), c.https) << c.flags << " any " << c.any;
    EXPECT_EQ(v.IsProxyEnabledFor(kFtp), c.ftp) << c.flags << " any " << c.any;
    EXPECT_FALSE(v.IsProxyEnabledFor(PROTOCOL_UNKNOWN));
  }
}

// For FTP and HTTPS the order is the HTTP proxy if it serves all protocols, then the protocol's
// own proxy, then SOCKS. HTTP takes its own proxy, then SOCKS. The serve-all setting does nothing
// without the HTTP flag: the row with the HTTPS and FTP flags ends in None for HTTP.
TEST(EngineSettingsTest, ChoosesTheConnectorByTheRuleTable) {
  constexpr uint32_t H = PROXY_FLAG_HTTP, F = PROXY_FLAG_FTP, S = PROXY_FLAG_HTTPS, X = PROXY_FLAG_SOCKS;
  const struct {
    uint32_t flags;
    bool httpForAll;
    int32_t socksVersion;
    Protocol protocol;
    ProxyKind kind;
    // Needed besides the kind, because the HTTP and the HTTPS server both come back as HTTPProxy
    // and only the host tells them apart.
    const char* host;
  } cases[] = {
      {H | F | X, true, 5, kFtp, ProxyKind::HTTPProxy, "http.lan"},
      {H | F | X, false, 5, kFtp, ProxyKind::FtpProxy, "ftp.lan"},
      {H | X, false, 5, kFtp, ProxyKind::Socks5Proxy, "socks.lan"},
      {H | X, false, 0, kFtp, ProxyKind::Socks4Proxy, "socks.lan"},
      {H, false, 5, kFtp, ProxyKind::None, ""},
      {H | X, false, 5, kHttp, ProxyKind::HTTPProxy, "http.lan"},
      {X, false, 5, kHttp, ProxyKind::Socks5Proxy, "socks.lan"},
      {S | F, true, 5, kHttp, ProxyKind::None, ""},
      {H | S | X, true, 5, kHttps, ProxyKind::HTTPProxy, "http.lan"},
      {H | S | X, false, 5, kHttps, ProxyKind::HTTPProxy, "https.lan"},
      {H | X, false, 0, kHttps, ProxyKind::Socks4Proxy, "socks.lan"},
      {H, false, 5, kHttps, ProxyKind::None, ""},
      {H | F | S | X, true, 5, PROTOCOL_UNKNOWN, ProxyKind::None, ""},
      {0, true, 5, kHttp, ProxyKind::None, ""},
  };
  for (const auto& c : cases) {
    EngineSettings settings;
    settings.SetHttpProxy(true, "http.lan", 3128, "hu", "hp");
    settings.SetFtpProxy(true, "ftp.lan", 2121, "fu", "fp");
    settings.SetHttpsProxy(true, "https.lan", 3129, "su", "sp");
    settings.SetSocksProxy(true, "socks.lan", 1080, c.socksVersion, "xu", "xp");
    // Has to follow the setters, since each of them switches its own flag on. All four servers are
    // filled in, so a wrong pick shows up as another host and not as an empty one.
    settings.Update([&](EngineSettingsValues& v) {
      v.proxyFlags = c.flags;
      v.useHttpProxyForAll = c.httpForAll;
    });
    const ProxyChoice choice = settings.Snapshot()->ChooseProxy(c.protocol);
    const std::string label = std::to_string(c.flags) + " all " + std::to_string(c.httpForAll) + " socks " +
                              std::to_string(c.socksVersion) + " protocol " + std::to_string(c.protocol);
    EXPECT_EQ(choice.kind, c.kind) << label;
    EXPECT_EQ(choice.server.host, c.host) << label;
  }
}

// Version 5 hands out the user and password. With version 0 the choice becomes Socks4Proxy, which
// still carries the host and port but leaves both credentials empty.
TEST(EngineSettingsTest, SocksCredentialsGoOnlyToSocks5) {
  EngineSettings settings;
  settings.SetSocksProxy(true, "socks.lan", 1080, 5, "xu", "xp");
  auto choice = settings.Snapshot()->ChooseProxy(kFtp);
  EXPECT_EQ(choice.server.user, "xu");
  EXPECT_EQ(choice.server.password, "xp");

  settings.SetSocksProxy(true, "socks.lan", 1080, 0);
  choice = settings.Snapshot()->ChooseProxy(kFtp);
  EXPECT_EQ(choice.kind, ProxyKind::Socks4Proxy);
  EXPECT_EQ(choice.server.port, 1080);
  EXPECT_TRUE(choice.server.user.empty());
  EXPECT_TRUE(choice.server.password.empty());
}

// Destroying the instance only lets go of the shared reference: a record or snapshot that someone
// still holds stays readable with its values, and the next Instance call makes a new record with
// the defaults.
TEST(EngineSettingsTest, InstanceOutlivesDestroyForItsHolders) {
  EngineSettings::DestroyInstance();  // nothing there yet: must be harmless
  auto first = EngineSettings::Instance();
  EXPECT_EQ(EngineSettings::Instance(), first);
  first->Update([](EngineSettingsValues& v) { v.userAgent = "held"; });
  const auto snapshot = first->Snapshot();

  EngineSettings::DestroyInstance();
  EngineSettings::DestroyInstance();
  EXPECT_EQ(snapshot->userAgent, "held");
  EXPECT_EQ(first->Snapshot()->userAgent, "held");
  const auto second = EngineSettings::Instance();
  // A reliable comparison because first is still held, so the new record cannot have been placed
  // at the same address.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Snapshot()->userAgent, "Quorv Downloader");
  EngineSettings::DestroyInstance();
}

// Writers rewrite strings, lists and proxies while readers hold snapshots, and the record is
// destroyed and re-created underneath them. Every snapshot must be one writer's whole edit.
TEST(EngineSettingsTest, ReadersSeeWholeEditsWhileWritersAndTeardownRun) {
  constexpr int kWrites = 3000;
  constexpr int kReaders = 4;
  // A slow (sanitizer) build stops writing early; every snapshot read until then is still checked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<bool> writing{true};
  std::atomic<int> badSnapshots{0};
  std::atomic<long> snapshotsRead{0};

  auto writer = [&](int id) {
    for (int i = 0; i < kWrites && std::chrono::steady_clock::now() < deadline; ++i) {
      // Names the writer and its step, such as 1-8, and goes into every string of an edit, so a
      // mix of two edits shows as two different tags.
      const std::string tag = std::to_string(id) + "-" + std::to_string(i);
      auto settings = EngineSettings::Instance();
      // This call and the two setters below are three separate edits. A snapshot may therefore
      // show the agent of one step beside the proxy of another, and the reader compares only
      // fields that are written together.
      settings->Update([&](EngineSettingsValues& v) {
        v.userAgent = "agent " + tag;
        v.httpVersion = tag;
        // Between 0 and 6 equal hosts, so readers also meet an empty list and lists that change
        // length.
        v.noProxyHosts.assign(static_cast<size_t>(i % 7), "host-" + tag);
      });
      // The port runs from 1 to at most 3000 here and is always valid. Odd steps disable the
      // proxy, which leaves the server of an earlier step in place, still whole.
      settings->SetHttpProxy(i % 2 == 0, "proxy-" + tag, 1 + i % 60000, "user-" + tag, "pass-" + tag);
      settings->SetNoProxyList("a-" + tag + ",b-" + tag);
      // Only the first writer tears down, at steps 0, 500 and so on up to 2500. The other threads
      // may still hold the old record then, and whichever asks first creates the next.
      if (id == 0 && i % 500 == 0) {
        EngineSettings::DestroyInstance();
      }
    }
  };
  auto reader = [&] {
    while (writing && std::chrono::steady_clock::now() < deadline) {
      // The pointer returned by Instance is gone after this statement, so from here on the
      // snapshot alone keeps the values alive, even if the record is destroyed meanwhile.
      const auto v = EngineSettings::Instance()->Snapshot();
      const std::string& tag = v->httpVersion;
      // A record that was just created has the default agent and no tag yet, which is a valid
      // state too.
      const bool userAgentMatches = v->userAgent == "Quorv Downloader" || v->userAgent == "agent " + tag;
      bool hostsMatch = true;
      for (const auto& host : v->noProxyHosts) {
        // Dropping two characters removes the a- or b- in front, so a-1-8 and b-1-8 both leave
        // 1-8. Hosts from Update are all equal and stay equal when cut.
        hostsMatch = hostsMatch && host.size() > 2 && host.substr(2) == v->noProxyHosts.front().substr(2);
      }
      const auto& proxy = v->httpProxy;
      const bool proxyMatches =
          proxy.host.empty() || (proxy.user == "user-" + proxy.host.substr(6) && proxy.password == "pass-" + proxy.host.substr(6));
      if (!userAgentMatches || !hostsMatch || !proxyMatches) {
        ++badSnapshots;
      }
      ++snapshotsRead;
    }
  };

  std::vector<std::thread> threads;
  for (int r = 0; r < kReaders; ++r) threads.emplace_back(reader);
  std::thread writer0(writer, 0);
  std::thread writer1(writer, 1);
  writer0.join();
  writer1.join();
  // Cleared only after both writers have ended, so that the readers keep checking during the last
  // edits; without it they would run on until the deadline.
  writing = false;
  for (auto& t : threads) t.join();
  EngineSettings::DestroyInstance();

  EXPECT_EQ(badSnapshots, 0);
  // Without this, readers that never got to run would pass with no bad snapshots.
  EXPECT_GT(snapshotsRead, 0);
}

}  // namespace
