#pragma once
// proftpd on 127.0.0.1: one user with a password and, when run as root, anonymous login, both rooted in a
// temp folder; passive mode only; optionally FTP over TLS.
#include "support/PeerProcess.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

enum class FtpTls {
    None,
    Explicit,  // AUTH TLS on the plain port; plain sessions stay allowed
    Implicit,  // TLS from the first byte
};

struct FtpOptions {
    std::string user = "kavo";
    std::string password = "kavo-secret";
    FtpTls tls = FtpTls::None;
    ServerCertificate certificate = ServerCertificate::Valid;
    std::string extraConfig;  // raw proftpd directives for the server
};

// Sessions start in root(); name files relative to it ("dir/a.bin"). As root, sessions are also chrooted
// there and anonymous login ("anonymous", any password) works; proftpd cannot chroot otherwise, and it
// always chroots anonymous sessions.
class FtpPeer {
public:
    explicit FtpPeer(FtpOptions options = {});

    std::uint16_t port() const { return _port; }
    std::uint16_t firstPassivePort() const { return _passivePort; }
    static constexpr unsigned kPassivePorts = 16;
    std::string url(std::string_view path) const;  // "ftp://127.0.0.1:<port>" + path
    const std::string& user() const { return _options.user; }
    const std::string& password() const { return _options.password; }
    static bool anonymousAvailable();

    const std::string& root() const { return _root; }
    std::string putFile(std::string_view name, std::string_view bytes) const;
    std::string putRandomFile(std::string_view name, std::uint64_t size, std::uint64_t seed) const;

    const TestCertificates& certificates() const { return _certificates.value(); }  // only with TLS
    // One line per command as "<command with arguments, PASS hidden> <reply code>"; waits up to `timeout` for
    // at least `atLeast` lines.
    std::vector<std::string> commandLog(std::size_t atLeast = 0, Milliseconds timeout = Milliseconds(2000)) const;
    // What proftpd's TLS module has logged so far (only with TLS): handshakes of control and data connections.
    std::vector<std::string> tlsLog() const;
    PeerProcess& process() { return _process; }

private:
    PeerCommand prepare();
    std::string config() const;

    FtpOptions _options;
    TempDir _dir;
    std::string _root;
    std::optional<TestCertificates> _certificates;
    std::uint16_t _port = 0;
    std::uint16_t _passivePort = 0;
    PeerProcess _process;
};

}  // namespace TestSupport
