/*
 * Runs two SOCKS servers for tests, confined to loopback by a generated configuration file in one
 * case and by command-line arguments in the other. Each constructor hands its prepare() to
 * PeerProcess as a callback, which picks a port, fills in a PeerCommand and leaves the number in
 * _port for port() to report. The servers' output goes to a scratch folder owned by the same
 * object.
 */
#include "support/SocksPeer.h"

#include "support/FreePort.h"
#include "support/TestData.h"

#include <unistd.h>

#include <sstream>

namespace TestSupport {

DantePeer::DantePeer() : _dir("kavo-danted")
{
    // _process is declared after _dir, so it is destroyed first and the folder goes only
    // afterwards.
    _process.start([this] { return prepare(); });
}

PeerCommand DantePeer::prepare()
{
    // Picked anew on each call; the configuration and PeerCommand::ports must carry the same
    // number.
    _port = FreePort();
    std::ostringstream c;
    c << "logoutput: " << _dir.pathOf("danted.log") << "\n"
      << "internal: 127.0.0.1 port = " << _port << "\n"
      << "external: 127.0.0.1\n"
      << "clientmethod: none\n"
      << "socksmethod: none\n";
    // Only root can switch users, so the two user lines are left out otherwise.
    if (::geteuid() == 0)
        c << "user.privileged: root\n"
          << "user.unprivileged: nobody\n";
    // Loopback to loopback only: the relay must never reach beyond this machine.
    c << "client pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  log: error\n}\n"
      << "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n  log: connect error\n}\n";
    _dir.writeFile("danted.conf", c.str());

    PeerCommand command;
    command.name = "danted";
    command.package = "dante-server";
    command.argv = {"/usr/sbin/danted", "-f", _dir.pathOf("danted.conf"), "-p", _dir.pathOf("danted.pid"), "-N", "1"};
    command.ports = {_port};
    command.outputFile = _dir.pathOf("output.log");
    command.logFiles = {_dir.pathOf("danted.log")};
    return command;
}

std::string DantePeer::log() const
{
    // Throws std::runtime_error as long as danted has not created its log.
    return ReadFileBytes(_dir.pathOf("danted.log"));
}

MicrosocksPeer::MicrosocksPeer(std::string user, std::string password)
    : _user(std::move(user)), _password(std::move(password)), _dir("kavo-microsocks")
{
    _process.start([this] { return prepare(); });
}

PeerCommand MicrosocksPeer::prepare()
{
    _port = FreePort();
    PeerCommand command;
    command.name = "microsocks";
    command.package = "microsocks";
    // Outgoing connections bound to 127.0.0.1 can reach nothing but loopback.
    command.argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(_port), "-b", "127.0.0.1",
                    "-u", _user, "-P", _password};
    command.ports = {_port};
    command.outputFile = _dir.pathOf("output.log");
    return command;
}

}  // namespace TestSupport
