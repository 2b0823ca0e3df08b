// A person who keeps a site's login in the keyring types an address behind it: the download comes without a
// question, with that login.

#include "JourneyFixture.h"

#include "Platform/LibsecretStore.h"
#include "support/TempDir.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Journey {
namespace {

using namespace std::chrono_literals;

// gnome-keyring's secret service on the journey's bus, unlocked, in a folder of its own; ended with the test.
class KeyringOnBus {
public:
    // Blocks until the service answers or 15 s have passed. When the pipe can't be made it returns
    // with no process and running() false, so the test must ask running() before it relies on the
    // keyring.
    explicit KeyringOnBus(const std::string& address)
    {
        // This list is the daemon's whole environment, not an addition to the test's own. Home and
        // data folders lead to the temporary folder, so the daemon neither reads nor changes the
        // keyrings of whoever runs the tests.
        const std::vector<std::string> variables = {
            "HOME=" + _dir.path(),
            "XDG_DATA_HOME=" + _dir.path(),
            "XDG_RUNTIME_DIR=" + _dir.path(),
            "DBUS_SESSION_BUS_ADDRESS=" + address,
            std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin"),
        };
        int in[2];
        // With O_CLOEXEC the daemon doesn't inherit the write end, which would otherwise keep its
        // own input from ever ending. The copy that dup2 puts on standard input doesn't carry the
        // flag and so survives the exec.
        if (pipe2(in, O_CLOEXEC) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            std::vector<char*> environment;
            for (const std::string& variable : variables)
                environment.push_back(const_cast<char*>(variable.c_str()));
            environment.push_back(nullptr);
            char* const argv[] = {const_cast<char*>("gnome-keyring-daemon"), const_cast<char*>("--foreground"),
                                  const_cast<char*>("--unlock"), const_cast<char*>("--components=secrets"), nullptr};
            execvpe(argv[0], argv, environment.data());
            _exit(127);
        }
        close(in[0]);
        // The new login keyring's password comes on standard input and ends with it.
        const std::string password = "kavo-journey";
        [[maybe_unused]] const ssize_t written = write(in[1], password.data(), password.size());
        close(in[1]);
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), "keyring-check");
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        // The name on the bus is the sign that the daemon is ready. The last answer stays in
        // _running, also when the time runs out.
        while (!(_running = connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        QDBusConnection::disconnectFromBus("keyring-check");
    }
    ~KeyringOnBus()
    {
        if (_pid <= 0)
            return;
        kill(_pid, SIGTERM);
        // Waiting here means the daemon has ended before _dir, destroyed after this body, goes
        // away.
        waitpid(_pid, nullptr, 0);
    }
    bool running() const { return _running; }

private:
    TestSupport::TempDir _dir{"kavo-journey-keyring"};
    pid_t _pid = -1;
    bool _running = false;
};

class LoginJourneyTest : public JourneyFixture {
protected:
    TestSupport::NginxPeer nginx{TestSupport::NginxOptions{.basicAuth = {{"/auth/", "anna", "s3cret"}}}};
};

TEST_F(LoginJourneyTest, ATypedAddressBehindALoginTheKeyringKeepsDownloadsWithoutAQuestion)
{
    // Declared before the program starts and destroyed after it has quit, so the keyring is there
    // for the whole run.
    KeyringOnBus keyring(bus.address());
    ASSERT_TRUE(keyring.running()) << "gnome-keyring-daemon did not take the secret service";
    // The key is the host with its port, the same pair the typed address has.
    Platform::LibsecretStore().store("127.0.0.1:" + std::to_string(nginx.httpPort()), "anna", "http", "s3cret");
    const std::string bytes = TestSupport::ReadFileBytes(nginx.putRandomFile("login.bin", 64 * 1024, 7));
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_NO_FATAL_FAILURE(addByTyping(nginx.httpUrl("/auth/login.bin")));
    EXPECT_TRUE(downloaded("login.bin", bytes));
    EXPECT_EQ(shownWindowCount(), 1u) << "a question or a dialog came up";
    expectQuitBy([&] { EXPECT_TRUE(trayMenu().click(labels({"menuQuit"}))); });
}

} // namespace
} // namespace Journey
