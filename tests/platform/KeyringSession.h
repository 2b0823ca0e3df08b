/*
 * Runs two child daemons, a bus and then a keyring on it, and waits until each can be used: the
 * bus by reading the address it prints, the keyring by polling until its service name has an
 * owner. The constructor does all of this and turns a failure into the text of error(). It also
 * sets DBUS_SESSION_BUS_ADDRESS for the whole process, so shared() has to be called before
 * anything connects to the session bus. Every pid goes through exited(), which resets it to -1
 * once the child is reaped.
 */
#pragma once
// A private Secret Service for keyring tests: its own D-Bus session bus and an unlocked
// gnome-keyring in a temporary home. Started once per test process (libsecret and GDBus keep their
// first bus connection), stopped by pid when the process exits.

#include <gio/gio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class KeyringSession {
public:
    // The shared session; the first call starts it. error() says why it is not running.
    static KeyringSession& shared()
    {
        // Built once and destroyed at normal exit. A failed start is kept too: later calls return
        // the same session with its error and do not try again.
        static KeyringSession session;
        return session;
    }

    // Tells whether the first start succeeded; stopKeyring() does not change it.
    bool running() const { return _error.empty(); }
    const std::string& error() const { return _error; }
    // The session bus the keyring serves, for programs the test starts.
    const std::string& address() const { return _address; }

    // Ends the keyring daemon; the bus stays.
    void stopKeyring() { stop(_keyringPid); }
    // Starts the daemon again on the same keyring files, as a person's login does after the program started.
    void startKeyringAgain()
    {
        // Overwrites the stored pid, so call stopKeyring() first or the earlier daemon can no
        // longer be stopped or reaped. Failures are thrown to the caller here, not put into
        // error().
        startKeyring(_address);
        waitForName(_address, "org.freedesktop.secrets");
    }

    ~KeyringSession()
    {
        // The keyring is a client of the bus and goes first; the folder goes last because both
        // daemons keep files in it.
        stop(_keyringPid);
        stop(_busPid);
        std::error_code ignored;
        if (!_dir.empty())
            std::filesystem::remove_all(_dir, ignored);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto startTimeout = std::chrono::seconds(15);

    KeyringSession()
    {
        // An exception leaving the constructor would skip the destructor and leave started daemons
        // and the folder behind. Caught here, the object counts as built and is cleaned up as
        // usual.
        try {
            start();
        } catch (const std::exception& e) {
            _error = e.what();
        }
    }

    void start()
    {
        // mkdtemp() writes the final name into this array, so it cannot be a pointer to a literal.
        char pattern[] = "/tmp/kavo-keyring-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot create a temporary folder");
        _dir = pattern;
        for (const char* sub : {"home", "data", "runtime"})
            std::filesystem::create_directory(_dir / sub);
        std::filesystem::permissions(_dir / "runtime", std::filesystem::perms::owner_all);

        _address = startBus();
        setenv("DBUS_SESSION_BUS_ADDRESS", _address.c_str(), 1);
        startKeyring(_address);
        waitForName(_address, "org.freedesktop.secrets");
    }

    std::string startBus()
    {
        const auto config = _dir / "bus.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the daemon reads it.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type>\n"
                                 "<listen>unix:path=" << (_dir / "bus").string() << "</listen>\n"
                                 "<auth>EXTERNAL</auth>\n"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
                                 "</busconfig>\n";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // With --nofork the pid from spawn() stays the daemon's own, which stop() relies on.
        _busPid = spawn(program("dbus-daemon"),
                        {"--config-file=" + config.string(), "--nofork", "--print-address"}, environ, -1, out[1],
                        _dir / "bus.log");
        // Once this copy is closed the daemon holds the only write end, so if it dies early read()
        // returns 0 at once instead of the loop waiting for the deadline.
        close(out[1]);

        // The daemon prints its address once it listens.
        std::string address;
        const auto deadline = Clock::now() + startTimeout;
        // The line may come in pieces. The deadline covers all of them together, so each poll gets
        // only the time that is left.
        while (address.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{out[0], POLLIN, 0};
            char buffer[256];
            ssize_t count = 0;
            if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0 ||
                (count = read(out[0], buffer, sizeof buffer)) <= 0) {
                close(out[0]);
                throw std::runtime_error("dbus-daemon printed no address; see " + (_dir / "bus.log").string());
            }
            address.append(buffer, size_t(count));
        }
        close(out[0]);
        return address.substr(0, address.find('\n'));
    }

    void startKeyring(const std::string& address)
    {
        // The daemon gets just these variables and inherits nothing else, which keeps it away from
        // the person's real home and keyrings. The strings have to outlive the pointers taken from
        // them below.
        const std::vector<std::string> variables = {
            "HOME=" + (_dir / "home").string(),
            "XDG_DATA_HOME=" + (_dir / "data").string(),
            "XDG_RUNTIME_DIR=" + (_dir / "runtime").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + address,
            std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"),
        };
        std::vector<char*> environment;
        for (const auto& variable : variables)
            environment.push_back(const_cast<char*>(variable.c_str()));
        environment.push_back(nullptr);

        int in[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // With --foreground the daemon stays our direct child, so its pid can be watched and
        // reaped.
        _keyringPid = spawn(program("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"},
                            environment.data(), in[0], -1, _dir / "keyring.log");
        close(in[0]);
        // The login keyring's password comes on standard input and ends with it.
        const std::string password = "kavo-test-keyring";
        const bool written = write(in[1], password.data(), password.size()) == ssize_t(password.size());
        close(in[1]);
        if (!written)
            throw std::runtime_error("cannot hand the password to gnome-keyring-daemon");
    }

    void waitForName(const std::string& address, const char* name)
    {
        GError* error = nullptr;
        // A connection of its own, not GLib's shared one, so waiting here does not fix the bus
        // that later code in this process will use.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!connection) {
            const std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot reach the test bus: " + message);
        }
        bool owned = false;
        const auto deadline = Clock::now() + startTimeout;
        // Ends on success, after 15 seconds, or as soon as the daemon has died, so a crash is
        // reported without waiting out the time.
        while (!owned && Clock::now() < deadline && !exited(_keyringPid)) {
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            // A failed call counts as "not yet" and is tried again after 50 ms.
            if (reply) {
                gboolean has = FALSE;
                g_variant_get(reply, "(b)", &has);
                g_variant_unref(reply);
                owned = has;
            }
            if (!owned)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        g_object_unref(connection);
        if (!owned)
            throw std::runtime_error(std::string("nobody took ") + name + "; see " + (_dir / "keyring.log").string());
    }

    static std::string program(const std::string& name)
    {
        const char* path = getenv("PATH");
        std::string folders = path ? path : "/usr/bin:/bin";
        for (size_t start = 0; start <= folders.size();) {
            // Without a further colon the entry runs to the end. For "/usr/bin:/bin" the entries
            // are 0 to 8 and 9 to 13; then start is 14, past the size of 13, and the loop ends.
            const size_t end = std::min(folders.find(':', start), folders.size());
            const auto candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
            start = end + 1;
        }
        throw std::runtime_error(name + " is not installed");
    }

    // Starts a child that dies with us; -1 for in/out keeps /dev/null and the log file.
    static pid_t spawn(const std::string& path, const std::vector<std::string>& arguments, char* const* environment,
                       int in, int out, const std::filesystem::path& log)
    {
        // Built before fork(): in a process with several threads the child may make only
        // async-signal-safe calls, which rules out allocating memory.
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (logFd < 0 || nullFd < 0)
            throw std::runtime_error("cannot open " + log.string());
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl() took effect, its death signal would never come. A
            // changed parent pid shows this, and the child leaves by itself.
            if (getppid() != parent)
                _exit(1);
            // The copies made by dup2() stay open across execve(), while the originals are
            // close-on-exec and vanish.
            dup2(in >= 0 ? in : nullFd, 0);
            dup2(out >= 0 ? out : logFd, 1);
            dup2(logFd, 2);
            execve(argv[0], argv.data(), environment);
            // Leaves without running exit handlers or static destructors, which belong to the
            // parent; 127 is the shell's code for a command that could not be run.
            _exit(127);
        }
        close(logFd);
        close(nullFd);
        if (pid < 0)
            throw std::runtime_error("cannot start " + path);
        return pid;
    }

    // Reaps the child when it has ended and forgets its pid, so it is never signalled again.
    static bool exited(pid_t& pid)
    {
        // With WNOHANG waitpid() returns 0 while the child still runs. A pid of -1 skips the call
        // and counts as ended, so a child that was never started is covered too.
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
            pid = -1;
        return pid <= 0;
    }

    static void stop(pid_t& pid)
    {
        if (exited(pid))
            return;
        kill(pid, SIGTERM);
        // Allows about 2 seconds (100 times 20 ms) for a clean end before SIGKILL; the wait after
        // that may block because the signal cannot be ignored.
        for (int i = 0; i < 100; ++i) {
            if (exited(pid))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::filesystem::path _dir;
    std::string _address;
    // -1 stands for no child. It must not reach kill(), where -1 means every process we may
    // signal; the check at the start of stop() prevents that.
    pid_t _busPid = -1;
    pid_t _keyringPid = -1;
    std::string _error;
};
