/*
 * Writes a bus configuration into the scratch folder, forks dbus-daemon on it and reads the
 * printed address from a pipe, so a constructed object has a listening bus. The daemon's error
 * output goes to bus.log in the same folder. The destructor terminates the child and reaps it.
 */
#include "support/SessionBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace TestSupport {

namespace {

constexpr std::chrono::seconds startLimit{15};
constexpr const char* daemon = "/usr/bin/dbus-daemon";

} // namespace

SessionBus::SessionBus(bool anyUser)
{
    if (::access(daemon, X_OK) != 0)
        throw std::runtime_error("dbus-daemon is not installed (package dbus)");
    const std::string config = _dir.pathOf("bus.conf");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>\n"
                             "<listen>unix:path="
                          << _dir.pathOf("socket") << "</listen>\n"
                          << "<auth>EXTERNAL</auth>\n"
                             "<policy context=\"default\">"
                          << (anyUser ? "<allow user=\"*\"/>" : "")
                          << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy>\n"
                             "</busconfig>\n";
    const std::string log = _dir.pathOf("bus.log");
    std::vector<std::string> words = {daemon, "--config-file=" + config, "--nofork", "--print-address"};
    // Points into `words`, which must stay unchanged until execv. Built before the fork, so the
    // child need not allocate.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out[2];
    // Close-on-exec drops both ends in the daemon; the copy dup2 puts on stdout does not inherit
    // the flag.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl sends no death signal; the changed parent pid reveals
        // that case.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        if (logFd >= 0)
            ::dup2(logFd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (logFd >= 0)
        ::close(logFd);
    if (_pid < 0) {
        ::close(out[0]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    // The daemon prints its address once it listens.
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    std::string printed;
    // The address may arrive in pieces. The parent's write end is closed by now, so a daemon that
    // exits early gives end of file instead of a full wait.
    while (printed.find('\n') == std::string::npos) {
        // Recomputed each round, so the limit covers the whole wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{out[0], POLLIN, 0};
        char buffer[256];
        ssize_t count = 0;
        // Timeout, poll failure and end of file share this exit. The child is reaped here because
        // a throwing constructor never runs the destructor.
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0 ||
            (count = ::read(out[0], buffer, sizeof buffer)) <= 0) {
            ::close(out[0]);
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            throw std::runtime_error("dbus-daemon printed no address; see " + log);
        }
        printed.append(buffer, size_t(count));
    }
    ::close(out[0]);
    _address = printed.substr(0, printed.find('\n'));
}

SessionBus::~SessionBus()
{
    // _dir is destroyed after this body, so the daemon has ended by then.
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        ::waitpid(_pid, nullptr, 0);
    }
}

} // namespace TestSupport
