/*
 * Starts a dbus-daemon with a generated configuration and two listeners. The unix socket path is
 * fixed once, while the TCP port, and with it the anonymous address and bus.conf, is chosen anew
 * on each start attempt.
 */
#include "support/PrivateBus.h"

#include "support/FreePort.h"

#include <fstream>

namespace TestSupport {

PrivateBus::PrivateBus(std::string_view name, bool anyUser) : _dir(name)
{
    const std::string socket = _dir.pathOf("bus");
    _address = "unix:path=" + socket;
    // The references to locals are sound because start() calls this only before it returns.
    _daemon.start([&, anyUser] {
        const std::uint16_t port = FreePort();
        _anonymousAddress = "tcp:host=127.0.0.1,port=" + std::to_string(port);
        // Offering ANONYMOUS is not enough: allow_anonymous is what lets such a connection in. The
        // user rule is added only for anyUser.
        const std::string config = _dir.writeFile(
            "bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type>\n"
                        "<listen>unix:path=" +
                            socket +
                            "</listen>\n"
                            "<listen>tcp:host=127.0.0.1,bind=127.0.0.1,port=" +
                            std::to_string(port) +
                            "</listen>\n"
                            "<auth>EXTERNAL</auth><auth>ANONYMOUS</auth><allow_anonymous/>\n"
                            "<policy context=\"default\">" +
                            (anyUser ? "<allow user=\"*\"/>" : "") +
                            "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
                            "</busconfig>\n");
        PeerCommand command;
        command.name = "dbus-daemon";
        command.package = "dbus";
        // --nofork keeps the daemon in the process that PeerProcess started and watches.
        command.argv = {"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config};
        command.ports = {port};
        command.outputFile = _dir.pathOf("daemon.log");
        return command;
    });
}

PrivateBus::~PrivateBus()
{
    // Ends the daemon while the folder with its socket and log still exists.
    _daemon.stop();
}

} // namespace TestSupport
