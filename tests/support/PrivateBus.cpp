#include "support/PrivateBus.h"

#include <fstream>
#include <stdexcept>
#include <thread>

namespace TestSupport {

PrivateBus::PrivateBus()
{
    const std::string output = _dir.pathOf("bus.out");
    _process.start([&] {
        PeerCommand command;
        command.name = "dbus-daemon";
        command.package = "dbus-daemon";
        command.argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"};
        command.outputFile = output;
        return command;
    });
    // The daemon prints its address once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (_address.empty() && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(output);
        for (std::string line; std::getline(in, line) && !in.eof();)
            if (line.rfind("unix:", 0) == 0)
                _address = line;
        if (_address.empty())
            std::this_thread::sleep_for(Milliseconds(10));
    }
    if (_address.empty())
        throw std::runtime_error("dbus-daemon printed no address\n" + _process.diagnostics());
}

} // namespace TestSupport
