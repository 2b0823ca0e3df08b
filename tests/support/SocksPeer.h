#pragma once
// SOCKS servers on 127.0.0.1 that relay only to loopback.
#include "support/PeerProcess.h"
#include "support/TempDir.h"

#include <cstdint>
#include <string>

namespace TestSupport {

// danted: SOCKS4 and SOCKS5 CONNECT without authentication (no SOCKS4a).
class DantePeer {
public:
    DantePeer();
    std::uint16_t port() const { return _port; }
    std::string log() const;
    PeerProcess& process() { return _process; }

private:
    PeerCommand prepare();

    TempDir _dir;
    std::uint16_t _port = 0;
    PeerProcess _process;
};

// microsocks: SOCKS5 that requires user/password authentication.
class MicrosocksPeer {
public:
    MicrosocksPeer(std::string user = "kavo", std::string password = "socks-secret");
    std::uint16_t port() const { return _port; }
    const std::string& user() const { return _user; }
    const std::string& password() const { return _password; }
    PeerProcess& process() { return _process; }

private:
    PeerCommand prepare();

    std::string _user;
    std::string _password;
    TempDir _dir;
    std::uint16_t _port = 0;
    PeerProcess _process;
};

}  // namespace TestSupport
