/*
 * Runs a server program as a child process and keeps it until it is stopped. start() loops over
 * prepare(), launch() and waitUntilReady(): launch() forks and learns through a pipe whether the
 * exec worked, then the ports are polled. The methods share _pid, which is the unreaped child's
 * pid or -1. Whoever reaps the child must reset it, since running() and stop() signal the process
 * group by that number.
 */
#include "support/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

std::string Tail(const std::string& path)
{
    // Opening at the end makes tellg() the file's size: of 10000 bytes the last 4000 are read,
    // from offset 6000. A shorter file is read whole.
    constexpr std::streamoff kShown = 4000;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return "(no " + path + ")";
    const std::streamoff size = in.tellg();
    in.seekg(size > kShown ? size - kShown : 0);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Closes its descriptor on every way out of launch(), exceptions included. It may hold a negative
// value, so the result of a failed open can be wrapped first and checked afterwards.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return _fd; }
    void reset()
    {
        ::close(_fd);
        _fd = -1;
    }

private:
    int _fd;
};

}  // namespace

PeerProcess::~PeerProcess()
{
    stop();
}

void PeerProcess::start(const std::function<PeerCommand()>& prepare, Milliseconds readyTimeout)
{
    stop();
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        _command = prepare();
        launch();
        // False means that the program exited, which new ports may cure. A time-out throws from
        // inside the call and is not tried again.
        if (waitUntilReady(readyTimeout))
            return;
        if (attempt == kTries)
            throw std::runtime_error(_command.name + " exited during start-up " + std::to_string(kTries) +
                                     " times\n" + diagnostics());
    }
}

void PeerProcess::launch()
{
    if (_command.argv.empty())
        throw std::runtime_error(_command.name + ": no program given");
    const std::string& program = _command.argv.front();
    if (::access(program.c_str(), X_OK) != 0)
        throw std::runtime_error(_command.name + " is missing: " + program + " (" + std::strerror(errno) +
                                 "); install the Debian package " + _command.package);

    // Close-on-exec applies to these descriptors but not to the copies dup2 makes, so the program
    // gets them as 0, 1 and 2 only.
    FileDescriptor output(::open(_command.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    FileDescriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (output.get() < 0 || input.get() < 0)
        throw std::runtime_error(_command.name + ": cannot open " + _command.outputFile + ": " + std::strerror(errno));
    // Tells a failed exec from a working one. A successful exec closes the child's write end and
    // the parent reads end of file; a failed one sends its errno.
    int execStatus[2];
    if (::pipe2(execStatus, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    FileDescriptor statusRead(execStatus[0]);
    FileDescriptor statusWrite(execStatus[1]);

    // Everything the child needs is built before fork: after it only async-signal-safe calls are allowed.
    std::vector<char*> arguments;
    for (const std::string& argument : _command.argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const pid_t parent = ::getpid();

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no death signal would ever come; the
        // changed parent pid shows that case.
        if (::getppid() != parent)
            ::_exit(127);
        // A blocked signal stays blocked across exec, so a mask inherited from the test thread
        // could keep SIGTERM from the server.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(input.get(), 0);
        ::dup2(output.get(), 1);
        ::dup2(output.get(), 2);
        // The test's own sockets must not live on in the server (a connection would never see its close).
        const unsigned keep = static_cast<unsigned>(statusWrite.get());
        // The pipe's write end must survive until exec. With keep at 7, descriptors 3 to 6 and 8
        // upwards are closed; at 3 there is nothing below it to close.
        if (keep > 3)
            ::close_range(3, keep - 1, 0);
        ::close_range(keep + 1, UINT_MAX, 0);
        ::execv(arguments[0], arguments.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(keep, &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(child, child);  // also here, so a kill of the group cannot race the child's own call
    _pid = child;
    // While the parent held its own write end open, the read below would never see end of file.
    statusWrite.reset();
    int error = 0;
    ssize_t got;
    do {
        got = ::read(statusRead.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    // A whole errno arrived, so the exec failed. The child is reaped here and _pid reset before
    // the throw, which leaves stop() nothing to signal.
    if (got == sizeof error) {
        ::waitpid(child, nullptr, 0);
        _pid = -1;
        throw std::runtime_error(_command.name + ": cannot run " + program + ": " + std::strerror(error));
    }
}

bool PeerProcess::waitUntilReady(Milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Checked before the ports: if another process holds one, connecting succeeds although
        // this program has ended.
        if (!running())
            return false;
        // Stays true for a command without ports, which is therefore ready as soon as it is seen
        // running.
        bool allAccept = true;
        for (const std::uint16_t port : _command.ports) {
            try {
                SocketStream::Connect(port, Milliseconds(200));
            } catch (const std::runtime_error&) {
                allAccept = false;
                break;
            }
        }
        if (allAccept)
            return true;
        std::this_thread::sleep_for(Milliseconds(10));
    }
    const std::string details = diagnostics();
    stop();
    throw std::runtime_error(_command.name + " did not accept connections within " +
                             std::to_string(timeout.count()) + " ms\n" + details);
}

bool PeerProcess::running()
{
    if (_pid < 0)
        return false;
    // 0 means still running. Any other answer means there is no child left to wait for, so the pid
    // is given up.
    if (::waitpid(_pid, nullptr, WNOHANG) == 0)
        return true;
    ::kill(-_pid, SIGKILL);  // whatever it left in its group
    _pid = -1;
    return false;
}

void PeerProcess::stop()
{
    if (_pid < 0)
        return;
    ::kill(-_pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    bool ended = false;
    while (!ended && Clock::now() < deadline) {
        ended = ::waitpid(_pid, nullptr, WNOHANG) == _pid;
        if (!ended)
            std::this_thread::sleep_for(Milliseconds(5));
    }
    // Also takes children that outlive their parent (a server's workers or sessions).
    ::kill(-_pid, SIGKILL);
    // After SIGKILL the blocking wait is short, and it keeps the child from staying a zombie.
    if (!ended)
        ::waitpid(_pid, nullptr, 0);
    _pid = -1;
}

std::string PeerProcess::diagnostics() const
{
    std::string text = "--- " + _command.outputFile + "\n" + Tail(_command.outputFile);
    for (const std::string& log : _command.logFiles)
        text += "\n--- " + log + "\n" + Tail(log);
    return text;
}

}  // namespace TestSupport
