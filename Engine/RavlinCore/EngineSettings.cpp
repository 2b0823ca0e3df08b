/*
 * Holds the engine's settings as one shared record and works out which proxy a job's protocol
 * gets. The current values sit behind a pointer to const: Update copies them, edits the copy and
 * swaps the pointer, while Snapshot hands out the pointer, so a reader keeps one consistent set
 * however often the settings change. The setters here all go through Update. Two locks are used,
 * one for the process-wide instance and one in each record for its values.
 */
#include "RavlinCore/EngineSettings.h"

#include "RavlinCore/Protocol.h"

#include <algorithm>

namespace {

std::mutex instanceLock;
std::shared_ptr<EngineSettings> instance;

bool HasFlag(const EngineSettingsValues& v, ProxyFlag flag) { return (v.proxyFlags & flag) != 0; }

// Enabling stores host, port and the credentials that are given; disabling only clears the flag.
bool SetProxy(EngineSettingsValues& v, ProxyServer& server, ProxyFlag flag, bool enabled, const std::string& host,
              int port, const std::optional<std::string>& user, const std::optional<std::string>& password) {
  if (!enabled) {
    v.proxyFlags &= ~static_cast<uint32_t>(flag);
    return true;
  }
  // The check comes before the cast, which would wrap 70000 to 4464. A bad port is stored as 0,
  // the mark ChooseProxy looks for, and the flag is still set below, so a false result does not
  // mean that nothing changed.
  const bool portValid = port >= 1 && port <= 65535;
  server.host = host;
  server.port = portValid ? static_cast<uint16_t>(port) : 0;
  // An absent name or password keeps the one stored earlier; an empty string replaces it.
  if (user) {
    server.user = *user;
  }
  if (password) {
    server.password = *password;
  }
  v.proxyFlags |= flag;
  return portValid;
}

// Version 0 selects SOCKS4 and any other value SOCKS5. SOCKS4 has no password login, so the
// credentials are cleared, but in a copy: the stored ones remain for a later switch to SOCKS5.
ProxyChoice Socks(const ProxyServer& socks) {
  if (socks.socksVersion != 0) {
    return {ProxyKind::Socks5Proxy, socks};
  }
  ProxyServer plain = socks;
  plain.user.clear();
  plain.password.clear();
  return {ProxyKind::Socks4Proxy, plain};
}

// The first match wins, with SOCKS as the last resort. With the HTTP and SOCKS flags set and
// useHttpProxyForAll off, an HTTP job gets the HTTP proxy and an FTP job falls through to SOCKS;
// with it on, both get the HTTP proxy.
ProxyChoice FirstRule(const EngineSettingsValues& v, int protocol) {
  const bool httpForAll = HasFlag(v, PROXY_FLAG_HTTP) && v.useHttpProxyForAll;
  switch (protocol) {
    case PROTOCOL_FTP:
      if (httpForAll) return {ProxyKind::HTTPProxy, v.httpProxy};
      if (HasFlag(v, PROXY_FLAG_FTP)) return {ProxyKind::FtpProxy, v.ftpProxy};
      break;
    case PROTOCOL_HTTP:
      if (HasFlag(v, PROXY_FLAG_HTTP)) return {ProxyKind::HTTPProxy, v.httpProxy};
      break;
    case PROTOCOL_HTTPS:
      if (httpForAll) return {ProxyKind::HTTPProxy, v.httpProxy};
      if (HasFlag(v, PROXY_FLAG_HTTPS)) return {ProxyKind::HTTPProxy, v.httpsProxy};
      break;
    default:
      // Returns instead of breaking, so an unrecognised protocol does not reach the SOCKS rule.
      return {};
  }
  if (HasFlag(v, PROXY_FLAG_SOCKS)) return Socks(v.socksProxy);
  return {};
}

}  // namespace

// Leaves a space after the last host too; SetNoProxyList skips empty pieces, so the text reads
// back as the same list.
std::string EngineSettingsValues::GetNoProxyList() const {
  std::string text;
  for (const auto& host : noProxyHosts) {
    text += host + " ";
  }
  return text;
}

// Depends on anyProxyEnabled, which the proxy setters do not touch and ChooseProxy does not read.
// SOCKS counts here for FTP alone.
bool EngineSettingsValues::IsProxyEnabledFor(Protocol protocol) const {
  if (!anyProxyEnabled) {
    return false;
  }
  switch (protocol) {
    case PROTOCOL_FTP:
      return HasFlag(*this, PROXY_FLAG_FTP) || HasFlag(*this, PROXY_FLAG_SOCKS);
    case PROTOCOL_HTTPS:
      return HasFlag(*this, PROXY_FLAG_HTTPS);
    case PROTOCOL_HTTP:
      return HasFlag(*this, PROXY_FLAG_HTTP);
    default:
      return false;
  }
}

bool EngineSettingsValues::IsBypassed(const std::string& server) const {
  return std::find(noProxyHosts.begin(), noProxyHosts.end(), server) != noProxyHosts.end();
}

ProxyChoice EngineSettingsValues::ChooseProxy(Protocol protocol) const {
  if (proxyFlags == 0) {
    return {};
  }
  ProxyChoice choice = FirstRule(*this, protocol);
  // A proxy given with an unusable port yields no connector, so the job fails rather than connect elsewhere.
  if (choice.kind != ProxyKind::None && choice.server.port == 0) {
    return {};
  }
  return choice;
}

std::shared_ptr<EngineSettings> EngineSettings::Instance() {
  std::lock_guard<std::mutex> guard(instanceLock);
  if (!instance) {
    instance = std::make_shared<EngineSettings>();
  }
  return instance;
}

// Drops only this reference. Whoever still holds the record can go on using it, while the next
// Instance call makes a new one with default values.
void EngineSettings::DestroyInstance() {
  std::lock_guard<std::mutex> guard(instanceLock);
  instance.reset();
}

// Starts with a default record so that values is not null and Update can copy from it.
EngineSettings::EngineSettings() : values(std::make_shared<const EngineSettingsValues>()) {}

std::shared_ptr<const EngineSettingsValues> EngineSettings::Snapshot() const {
  std::lock_guard<std::mutex> guard(lock);
  return values;
}

// The edit runs with the lock held, so it must not call Snapshot or Update on the same record,
// which would deadlock. Holding it throughout also keeps two updates from overwriting each other.
// If the edit throws, the old values stay in force.
void EngineSettings::Update(const std::function<void(EngineSettingsValues&)>& edit) {
  std::lock_guard<std::mutex> guard(lock);
  auto next = std::make_shared<EngineSettingsValues>(*values);
  edit(*next);
  values = std::move(next);
}

bool EngineSettings::SetHttpProxy(bool enabled, const std::string& host, int port,
                                  const std::optional<std::string>& user,
                                  const std::optional<std::string>& password) {
  bool ok = true;
  // Capturing ok by reference works because Update runs the edit before it returns.
  Update([&](EngineSettingsValues& v) {
    ok = SetProxy(v, v.httpProxy, PROXY_FLAG_HTTP, enabled, host, port, user, password);
  });
  return ok;
}

bool EngineSettings::SetHttpsProxy(bool enabled, const std::string& host, int port,
                                   const std::optional<std::string>& user,
                                   const std::optional<std::string>& password) {
  bool ok = true;
  Update([&](EngineSettingsValues& v) {
    ok = SetProxy(v, v.httpsProxy, PROXY_FLAG_HTTPS, enabled, host, port, user, password);
  });
  return ok;
}

bool EngineSettings::SetFtpProxy(bool enabled, const std::string& host, int port,
                                 const std::optional<std::string>& user,
                                 const std::optional<std::string>& password) {
  bool ok = true;
  Update([&](EngineSettingsValues& v) {
    ok = SetProxy(v, v.ftpProxy, PROXY_FLAG_FTP, enabled, host, port, user, password);
  });
  return ok;
}

bool EngineSettings::SetSocksProxy(bool enabled, const std::string& host, int port, int32_t version,
                                   const std::optional<std::string>& user,
                                   const std::optional<std::string>& password) {
  bool ok = true;
  Update([&](EngineSettingsValues& v) {
    ok = SetProxy(v, v.socksProxy, PROXY_FLAG_SOCKS, enabled, host, port, user, password);
    // Set within the same Update as the host, so no snapshot pairs a new server with the old
    // version.
    if (enabled) {
      v.socksProxy.socksVersion = version;
    }
  });
  return ok;
}

void EngineSettings::SetNoProxyList(const std::string& text) {
  std::vector<std::string> hosts;
  std::string::size_type start = 0;
  while (start < text.size()) {
    // With no separator left the search gives npos, which min turns into the text's end. "a.com,
    // b.com" gives "a.com" from 0 to 5, an empty piece at 6 that is skipped, then "b.com" from 7
    // to 12.
    const auto end = std::min(text.find_first_of(" ,", start), text.size());
    if (end > start) {
      hosts.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  // The new list replaces the old one whole, so an empty text clears it. Splitting is done
  // beforehand to keep the lock short.
  Update([&](EngineSettingsValues& v) { v.noProxyHosts = std::move(hosts); });
}
