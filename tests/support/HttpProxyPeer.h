#pragma once
// tinyproxy on 127.0.0.1: an HTTP proxy (absolute-URI requests and CONNECT) that relays only to loopback.
#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

struct HttpProxyOptions {
    std::vector<std::uint16_t> connectPorts;  // CONNECT is refused (403) to any other port
    std::string user;                         // non-empty: Basic auth required (none: 407, wrong: 401)
    std::string password;                     // user and password: no spaces or quotes
};

class HttpProxyPeer {
public:
    explicit HttpProxyPeer(HttpProxyOptions options = {});
    std::uint16_t port() const { return _port; }
    std::string log() const;  // tinyproxy's log: one "Connect"/"Request" line per relayed request
    PeerProcess& process() { return _process; }

private:
    PeerCommand prepare();

    HttpProxyOptions _options;
    TempDir _dir;
    std::uint16_t _port = 0;
    PeerProcess _process;
};

}  // namespace TestSupport
