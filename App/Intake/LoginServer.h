#pragma once
// Where a stored site login may go: the host, the protocol family (web: HTTP and HTTPS; FTP: FTP and FTPS) and
// the port it was saved for. A password typed for one service must never reach another service of the same host.
//
// The keyring keeps it as the item's server ("host", or "host:port") and protocol ("http", "https", "ftp",
// "ftps"). A server without a port serves the family's default ports: that is both a host typed without a scheme
// and every item stored before logins had a port. Pure values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QUrl;

class LoginServer {
public:
    // What a person typed as the server: a host, "host:port" or an address. No scheme means the web; a scheme
    // without a port means that scheme's default port. Path, user and a trailing "/" are dropped; the host is
    // lower-cased. Unknown schemes count as the web, as they always have.
    static LoginServer typed(const std::string& text);
    // A keyring item's server and protocol; a port that is no port leaves the whole text as the host.
    static LoginServer stored(const std::string& server, const std::string& protocol);

    // The keyring item's server attribute.
    std::string server() const;
    const std::string& protocol() const { return _protocol; }
    // What the password manager shows: typed back, it gives the same server and protocol (for an older item
    // without a port: the same host and family). The scheme appears unless it is http, the port unless it is the
    // scheme's default.
    std::string shown() const;

    // Whether a download of the address may carry this login: same family, host and port.
    bool serves(const QUrl& address) const;
    // The keyring servers whose logins may serve the address, the one with its port first; none for an address
    // without a host.
    static std::vector<std::string> serversFor(const QUrl& address);
    // The protocol family, host and port of the address, which alone decide which logins serve it, as one text;
    // empty for an address without a host or of another scheme.
    static std::string serviceOf(const QUrl& address);

private:
    LoginServer(std::string host, std::optional<uint16_t> port, std::string protocol);

    std::string _host;
    std::optional<uint16_t> _port;
    std::string _protocol;
};
