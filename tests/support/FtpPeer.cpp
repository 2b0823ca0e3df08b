/*
 * Runs a proftpd server for tests out of a temporary folder that holds its accounts,
 * configuration, logs and served files. The constructor writes what stays the same, then hands
 * prepare() to the process object, which calls it to get the command to run. prepare() draws the
 * ports and writes the configuration that names them. Afterwards the tests place files under the
 * served root and read back the command and TLS logs.
 */
#include "support/FtpPeer.h"

#include "support/FreePort.h"
#include "support/PasswordHash.h"
#include "support/TestData.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace TestSupport {

namespace {

constexpr const char* kAnonymousAccount = "ftpanon";

// getpwuid answers a pointer to storage that later calls may overwrite, so the name is copied out
// at once. A failed lookup throws, since the configuration needs a name and not a number.
std::string UserName(uid_t uid)
{
    const passwd* entry = ::getpwuid(uid);
    if (!entry)
        throw std::runtime_error("proftpd: no account name for uid " + std::to_string(uid));
    return entry->pw_name;
}

std::string GroupName(gid_t gid)
{
    const group* entry = ::getgrgid(gid);
    if (!entry)
        throw std::runtime_error("proftpd: no group name for gid " + std::to_string(gid));
    return entry->gr_name;
}

}  // namespace

// config() tests the same condition before it writes the anonymous section; the two must agree, or
// tests would try a login the server does not offer.
bool FtpPeer::anonymousAvailable()
{
    return ::geteuid() == 0;
}

// The certificates and account files must exist before the process starts, because prepare()
// builds a configuration that refers to them. The process is the last member and so is destroyed
// first, before the folder it works in.
FtpPeer::FtpPeer(FtpOptions options)
    : _options(std::move(options)),
      _dir("kavo-ftp"),
      _root(_dir.makeDir("root"))
{
    if (_options.tls != FtpTls::None)
        _certificates.emplace(_dir.pathOf("certs"));
    // Accounts of the peer's own: logins map to this process's uid, so no system account is needed.
    const std::string ids = std::to_string(::geteuid()) + ":" + std::to_string(::getegid());
    // For uid and gid 0 the first line reads `kavo:<hash>:0:0::<root>:/bin/sh`. The second account
    // has `*` in place of a hash, which no password matches.
    _dir.writeFile("passwd",
                   _options.user + ":" + PasswordHash(_options.password) + ":" + ids + "::" + _root + ":/bin/sh\n" +
                       kAnonymousAccount + ":*:" + ids + "::" + _root + ":/bin/sh\n",
                   0600);
    // The anonymous section in config() refers to this group by name, so a rename has to be made
    // in both places.
    _dir.writeFile("group", "kavo:x:" + std::to_string(::getegid()) + ":\n", 0644);
    _process.start([this] { return prepare(); });
}

PeerCommand FtpPeer::prepare()
{
    // Ports are drawn here and not in the constructor, so that a start on fresh ports also
    // rewrites the configuration to match.
    _port = FreePort();
    // Cannot overlap the control port, which FreePort has already recorded as handed out. The
    // configuration names both ends: a first port of 20000 gives 20000 to 20015.
    _passivePort = FreePortRange(kPassivePorts);
    _dir.writeFile("proftpd.conf", config());
    PeerCommand command;
    command.name = "proftpd";
    command.package = "proftpd-core";
    // `-n` keeps proftpd in the foreground, so the process started is the server itself.
    command.argv = {"/usr/sbin/proftpd", "-n", "-q", "-c", _dir.pathOf("proftpd.conf")};
    // Only the control port is listed; a passive port is opened when a client asks for a transfer.
    command.ports = {_port};
    command.outputFile = _dir.pathOf("output.log");
    command.logFiles = {_dir.pathOf("system.log"), _dir.pathOf("tls.log")};
    return command;
}

std::string FtpPeer::config() const
{
    const std::string& d = _dir.path();
    const bool root = ::geteuid() == 0;
    std::ostringstream c;
    c << "ServerName \"Kavo test FTP\"\n"
      << "ServerType standalone\n"
      << "DefaultServer on\n"
      << "DefaultAddress 127.0.0.1\n"
      << "SocketBindTight on\n"
      << "UseIPv6 off\n"
      << "Port " << _port << "\n"
      << "PassivePorts " << _passivePort << " " << _passivePort + kPassivePorts - 1 << "\n"
      << "User " << UserName(::geteuid()) << "\n"
      << "Group " << GroupName(::getegid()) << "\n"
      << "ScoreboardFile " << d << "/scoreboard\n"
      << "PidFile " << d << "/proftpd.pid\n"
      << "DelayTable none\n"
      << "ControlsEngine off\n"
      << "WtmpLog off\n"
      << "UseReverseDNS off\n"
      << "UseFtpUsers off\n"
      << "RequireValidShell off\n"
      << "MaxInstances 64\n"
      // proftpd holds the transfer reply until the client closes the data connection, by default for 10 s
      << "TimeoutLinger 1\n"
      << "SystemLog " << d << "/system.log\n"
      << "TransferLog none\n"
      << "LogFormat commands \"%r %s\"\n"
      << "ExtendedLog " << d << "/commands.log ALL commands\n"
      << "AuthPAM off\n"
      << "AuthOrder mod_auth_file.c\n"
      << "AuthUserFile " << d << "/passwd\n"
      << "AuthGroupFile " << d << "/group\n";
    // `~` is the login's home directory, which the passwd file sets to the served root.
    if (root) {
        // Logins run as root (this process's uid) and are confined to the folder.
        c << "RootLogin on\n"
          << "DefaultRoot ~\n"
          << "<Anonymous " << _root << ">\n"
          << "  User " << kAnonymousAccount << "\n"
          << "  Group kavo\n"
          << "  UserAlias anonymous " << kAnonymousAccount << "\n"
          << "</Anonymous>\n";
    }
    // The constructor creates the certificates under this same condition, so they can be
    // dereferenced here. Implicit mode only adds an option to the TLSOptions line, hence the
    // leading space in its text.
    if (_options.tls != FtpTls::None) {
        c << "ModulePath /usr/lib/proftpd\n"
          << "LoadModule mod_tls.c\n"
          << "TLSEngine on\n"
          << "TLSLog " << d << "/tls.log\n"
          << "TLSProtocol TLSv1.2 TLSv1.3\n"
          << "TLSRSACertificateFile " << _certificates->certificateFile(_options.certificate) << "\n"
          << "TLSRSACertificateKeyFile " << _certificates->keyFile() << "\n"
          << "TLSVerifyClient off\n"
          << "TLSRequired off\n"
          << "TLSOptions NoSessionReuseRequired"
          << (_options.tls == FtpTls::Implicit ? " UseImplicitSSL" : "") << "\n";
    }
    // Comes after the anonymous section is closed, so the extra directives apply to the server as
    // a whole.
    c << _options.extraConfig << "\n";
    return c.str();
}

std::string FtpPeer::url(std::string_view path) const
{
    return "ftp://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

std::string FtpPeer::putFile(std::string_view name, std::string_view bytes) const
{
    return _dir.writeFile("root/" + std::string(name), bytes);
}

std::string FtpPeer::putRandomFile(std::string_view name, std::uint64_t size, std::uint64_t seed) const
{
    return _dir.writeRandomFile("root/" + std::string(name), size, seed);
}

std::vector<std::string> FtpPeer::commandLog(std::size_t atLeast, Milliseconds timeout) const
{
    // The server writes this log from its own process, so a line may arrive after the client has
    // its reply; pass `atLeast` when the number of commands is known.
    return ReadLogLines(_dir.pathOf("commands.log"), atLeast, timeout);
}

std::vector<std::string> FtpPeer::tlsLog() const
{
    // Asks for no lines and no waiting, so a handshake still under way may not show yet.
    return ReadLogLines(_dir.pathOf("tls.log"), 0, Milliseconds(0));
}

}  // namespace TestSupport
