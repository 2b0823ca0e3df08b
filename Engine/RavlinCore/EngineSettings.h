#pragma once

#include <ace/Time_Value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RavlinCore/Protocol.h"

struct ProxyServer {
  uint16_t port = 0;  // 0 = not usable (never set, or given out of range)
  std::string host;
  int32_t socksVersion = 0;  // read only in socksProxy: 0 SOCKS4, anything else SOCKS5
  std::string user;
  std::string password;
};

// Bits of proxyFlags.
enum ProxyFlag : uint32_t {
  PROXY_FLAG_HTTP = 0x1,
  PROXY_FLAG_FTP = 0x2,
  PROXY_FLAG_HTTPS = 0x4,
  PROXY_FLAG_SOCKS = 0x8,
};

// Which connector a job of a protocol goes through, and on which server.
enum class ProxyKind { None, HTTPProxy, FtpProxy, Socks4Proxy, Socks5Proxy };

struct ProxyChoice {
  ProxyKind kind = ProxyKind::None;
  ProxyServer server;  // a copy; a SOCKS4 choice carries no user or password
};

// One published state of the engine settings. Never changed once published: readers keep their
// shared_ptr for as long as they need consistent values.
struct EngineSettingsValues {
  int64_t minBytesPerNewThread = 3276800;
  int32_t retryDelaySeconds = 15;
  int32_t errorRetryCount = 5;
  int32_t maxThreadErrors = 5;
  ACE_Time_Value receiveTimeout{30};
  ACE_Time_Value sendTimeout{30};
  ACE_Time_Value connectTimeout{30};
  bool useHttpProxyForAll = false;
  bool anyProxyEnabled = false;
  uint32_t proxyFlags = 0;
  std::string userAgent = "Quorv Downloader";
  std::string httpVersion = "1.1";
  std::string applicationSupportFolder;
  ProxyServer httpProxy;
  ProxyServer ftpProxy;
  ProxyServer httpsProxy;
  ProxyServer socksProxy;
  std::vector<std::string> noProxyHosts;
  // Extra trusted CAs (PEM) for TLS peers besides the system store; empty: the system store alone.
  std::string tlsCaFile;
  // The user id field of a SOCKS4 request.
  std::string socks4UserId = std::string("\x03" "Win");
  // The password of an anonymous FTP login, an e-mail address by custom.
  std::string anonymousPassword = "kavo@kavo.app";
  // FTP over TLS speaks TLS from the first byte on this port and upgrades with AUTH TLS on any other.
  uint16_t ftpImplicitTlsPort = 990;
  // The most entries a folder listing yields; the rest are left out and the job's log says so. Far
  // more than a person chooses from, yet it keeps a hostile server's listing from filling the memory.
  int32_t maxFtpListingEntries = 100000;

  // Every bypass entry followed by one space.
  std::string GetNoProxyList() const;
  // protocol: 1 HTTP, 2 HTTPS, 3 FTP.
  bool IsProxyEnabledFor(Protocol protocol) const;
  // The server matches an entry of the bypass list byte for byte.
  bool IsBypassed(const std::string& server) const;
  // The connector rule table; None when no rule applies or the chosen server's port is unusable.
  ProxyChoice ChooseProxy(Protocol protocol) const;
};

// The process-wide settings record. Writers copy the current values, change the copy and publish
// it in one step, so worker threads never see a half-written record.
class EngineSettings {
 public:
  // Shared ownership: a caller that still holds the record after DestroyInstance keeps it alive.
  static std::shared_ptr<EngineSettings> Instance();
  static void DestroyInstance();

  EngineSettings();
  EngineSettings(const EngineSettings&) = delete;
  EngineSettings& operator=(const EngineSettings&) = delete;

  std::shared_ptr<const EngineSettingsValues> Snapshot() const;
  // Applies edit to a copy of the current values and publishes the copy; several fields changed in
  // one edit become visible together. The edit runs under the writers' lock: it must not call back here.
  void Update(const std::function<void(EngineSettingsValues&)>& edit);

  // Each returns false, and leaves the proxy enabled but unusable, when enabled with a port outside
  // 1..65535: jobs then fail instead of silently going direct or to a wrapped port.
  bool SetHttpProxy(bool enabled, const std::string& host, int port,
                    const std::optional<std::string>& user = std::nullopt,
                    const std::optional<std::string>& password = std::nullopt);
  bool SetHttpsProxy(bool enabled, const std::string& host, int port,
                     const std::optional<std::string>& user = std::nullopt,
                     const std::optional<std::string>& password = std::nullopt);
  bool SetFtpProxy(bool enabled, const std::string& host, int port,
                   const std::optional<std::string>& user = std::nullopt,
                   const std::optional<std::string>& password = std::nullopt);
  bool SetSocksProxy(bool enabled, const std::string& host, int port, int32_t version,
                     const std::optional<std::string>& user = std::nullopt,
                     const std::optional<std::string>& password = std::nullopt);

  // Replaces the bypass list by the tokens of text split at spaces and commas.
  void SetNoProxyList(const std::string& text);

 private:
  mutable std::mutex lock;
  std::shared_ptr<const EngineSettingsValues> values;
};
