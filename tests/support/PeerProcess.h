#pragma once
// A real server program run for one test: started without a shell, awaited on its ports, stopped by its pid.
#include "support/SocketStream.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

struct PeerCommand {
    std::string name;                  // shown in messages ("nginx")
    std::string package;               // the Debian package that ships the program, named when it is missing
    std::vector<std::string> argv;     // argv[0] is the program's absolute path
    std::vector<std::uint16_t> ports;  // ready once each accepts a connection on 127.0.0.1
    std::string outputFile;            // receives the program's stdout and stderr
    std::vector<std::string> logFiles; // its own logs, quoted with the output when something goes wrong
};

// The program runs in its own process group and gets SIGKILL when the thread that started it ends, so a
// crashed test leaves no server behind: start peers from the test's own thread.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts what prepare() describes and waits until its ports accept. If the program exits meanwhile (most
    // often another process took a port first), prepare() runs again and must pick fresh ports; three tries.
    // Throws std::runtime_error quoting the program's output and logs; at once if the program is missing.
    void start(const std::function<PeerCommand()>& prepare, Milliseconds readyTimeout = Milliseconds(10000));
    // SIGTERM to the process group, up to 3 s for it to end, then SIGKILL.
    void stop();

    pid_t pid() const { return _pid; }
    bool running();
    // The tail of the output and of each log file.
    std::string diagnostics() const;

private:
    void launch();
    // True when every port accepts; false if the program exited first. Throws on time-out.
    bool waitUntilReady(Milliseconds timeout);

    PeerCommand _command;
    pid_t _pid = -1;
};

}  // namespace TestSupport
