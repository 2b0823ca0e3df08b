#include "support/HttpProxyPeer.h"

#include "support/FreePort.h"
#include "support/TestData.h"

#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace TestSupport {

HttpProxyPeer::HttpProxyPeer(HttpProxyOptions options) : _options(std::move(options)), _dir("kavo-tinyproxy")
{
    // tinyproxy's config has no quoting for BasicAuth.
    for (const std::string* word : {&_options.user, &_options.password}) {
        if (word->find_first_of(" \t\r\n\"") != std::string::npos)
            throw std::invalid_argument("tinyproxy cannot take spaces or quotes in BasicAuth: \"" + *word + "\"");
    }
    // With default deny the filter lists the only hosts the proxy may reach.
    _dir.writeFile("filter", "^127\\.0\\.0\\.1$\n^localhost$\n");
    _process.start([this] { return prepare(); });
}

PeerCommand HttpProxyPeer::prepare()
{
    _port = FreePort();
    std::ostringstream c;
    c << "Port " << _port << "\n"
      << "Listen 127.0.0.1\n"
      << "Allow 127.0.0.1\n"
      << "Timeout 30\n"
      << "MaxClients 64\n"
      << "LogLevel Connect\n"
      << "PidFile \"" << _dir.pathOf("tinyproxy.pid") << "\"\n"
      << "Filter \"" << _dir.pathOf("filter") << "\"\n"
      << "FilterDefaultDeny Yes\n"
      << "FilterExtended Yes\n";
    if (::geteuid() == 0)
        c << "User nobody\n"
          << "Group nogroup\n";
    for (const std::uint16_t port : _options.connectPorts)
        c << "ConnectPort " << port << "\n";
    if (_options.connectPorts.empty())
        c << "ConnectPort 0\n";  // tinyproxy allows every port when none is listed
    if (!_options.user.empty())
        c << "BasicAuth " << _options.user << " " << _options.password << "\n";
    _dir.writeFile("tinyproxy.conf", c.str());

    PeerCommand command;
    command.name = "tinyproxy";
    command.package = "tinyproxy";
    command.argv = {"/usr/bin/tinyproxy", "-d", "-c", _dir.pathOf("tinyproxy.conf")};
    command.ports = {_port};
    // In the foreground without LogFile tinyproxy logs to stderr.
    command.outputFile = _dir.pathOf("output.log");
    return command;
}

std::string HttpProxyPeer::log() const
{
    return ReadFileBytes(_dir.pathOf("output.log"));
}

}  // namespace TestSupport
