// Kavo not running, its desktop entry the "rstkp" handler of a scratch home on an X server of the test's own: at
// the marked hour the schedule helper opens "rstkp://?scheduleState=1" through xdg-open, which starts Kavo, and
// Kavo downloads the task that waited for the schedule.
#include "ScheduledHourFixture.h"

#include "Platform/HelperBus.h"
#include "support/NginxPeer.h"
#include "support/QtEventLoop.h"
#include "support/ui/DesktopShell.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <sstream>

namespace AppTests {
namespace {

using namespace std::chrono_literals;

constexpr char kEntryName[] = "com.tarvex.Kavo3.desktop";

// The parent of a process, from /proc (the command name in brackets may hold blanks).
pid_t parentOf(pid_t pid)
{
    const std::string stat = TestSupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(nameEnd + 1));
    char state = 0;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

class SchemeWakeProgramTest : public ScheduledHourFixture {
protected:
    SchemeWakeProgramTest()
    {
        setenv("DISPLAY", display.display().c_str(), 1);
        // No desktop environment: xdg-open takes its generic way, the desktop entry named by xdg-mime.
        setenv("XDG_CURRENT_DESKTOP", "X-Generic", 1);
        unsetenv("DESKTOP_SESSION");
        // The helper's xdg-open is detached and orphaned: it comes back to this process, to be awaited by pid.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~SchemeWakeProgramTest() override
    {
        // A test that stopped halfway leaves nothing running.
        if (_woken > 0)
            ::kill(_woken, SIGKILL);
        if (_opener > 0) {
            ::kill(_opener, SIGKILL);
            ::waitpid(_opener, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // A copy of the shipped desktop entry whose Exec is the built program, made the scheme's default.
    void registerHandler()
    {
        std::istringstream shipped(TestSupport::ReadFileBytes(KAVO_SOURCE_DIR "/resources/com.tarvex.Kavo3.desktop"));
        std::string entry;
        for (std::string line; std::getline(shipped, line);) {
            if (line.starts_with("Exec=Kavo"))
                line = "Exec=" KAVO_PROGRAM + line.substr(std::string_view("Exec=Kavo").size());
            entry += line + "\n";
        }
        const std::filesystem::path applications = home.pathOf(".local/share/applications");
        std::filesystem::create_directories(applications);
        std::ofstream(applications / kEntryName) << entry;
        EXPECT_EQ(run("xdg-mime", {"default", kEntryName, "x-scheme-handler/rstkp"}), "");
        EXPECT_EQ(run("xdg-mime", {"query", "default", "x-scheme-handler/rstkp"}), std::string(kEntryName) + "\n");
    }
    static std::string run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput().toStdString();
    }

    // Ends the Kavo the scheme started, and the xdg-open that waits for it; answers xdg-open's status, which is
    // 0 only when Kavo ended with 0.
    std::optional<int> quitWoken()
    {
        ::kill(_woken, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        int status = 0;
        while (::waitpid(_opener, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        _woken = _opener = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    UiTest::PrivateDisplay display;
    pid_t _woken = -1;
    pid_t _opener = -1;
};

TEST_F(SchemeWakeProgramTest, TheHelperStartsKavoThroughItsSchemeAndTheScheduledTaskDownloads)
{
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("scheduled.bin", 256 << 10, 5);
    registerHandler();
    ASSERT_NO_FATAL_FAILURE(markTuesdayOneOClock());

    TestSupport::application();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "observer");
    const QString helperName =
        QString::fromUtf8(Platform::HelperBus::serviceName.data(), qsizetype(Platform::HelperBus::serviceName.size()));
    const auto helperRuns = [&] { return bus.interface()->isServiceRegistered(helperName).value(); };

    // A first Kavo, in an unmarked hour, takes the task, counts it into the helper's file and quits.
    moveClocksTo(12h + 30min);
    {
        KavoProcess kavo({nginx.httpUrl("/scheduled.bin")}, "xcb");
        waitUntilLaunched(1);
        ASSERT_TRUE(waitFor([] { return scheduledTasksCount() == Platform::Value(1); }, 30s))
            << TestSupport::ReadFileBytes(logFile().string());
        quit(kavo);
    }
    ASSERT_FALSE(findInDownloads("scheduled.bin"));
    // That Kavo started the helper on its clock; it goes, so that the helper below keeps the moved clock.
    ASSERT_TRUE(waitFor(helperRuns, 30s)) << TestSupport::ReadFileBytes(logFile().string());
    bus.call(QDBusMessage::createMethodCall(helperName, Platform::HelperBus::objectPath,
                                            Platform::HelperBus::interfaceName, "Quit"),
             QDBus::Block, 10000);
    ASSERT_TRUE(waitFor([&] { return !helperRuns(); }, 10s));

    // Just before 13:00 the helper runs alone; in minute 0 it finds no Kavo on the bus and opens the address.
    moveClocksTo(12h + 59min + 50s);
    QProcess helper;
    helper.start(KAVO_SCHEDULE_HELPER, {});
    ASSERT_TRUE(helper.waitForStarted(10000));
    const auto diagnostics = [&] {
        return TestSupport::ReadFileBytes(logFile().string()) + helper.readAllStandardError().toStdString();
    };
    ASSERT_TRUE(TestSupport::runLoopUntil(
        [&] {
            _woken = pid_t(bus.interface()->servicePid("com.tarvex.Kavo3").value());
            return _woken > 0;
        },
        60s))
        << diagnostics();
    // Kavo runs under xdg-open, which has come back to this process.
    _opener = parentOf(_woken);
    ASSERT_EQ(parentOf(_opener), ::getpid()) << diagnostics();

    std::optional<std::filesystem::path> done;
    EXPECT_TRUE(TestSupport::runLoopUntil(
        [&] {
            done = findInDownloads("scheduled.bin");
            return done && !findInDownloads("scheduled.bin.kavo") && std::filesystem::file_size(*done) == 256 << 10;
        },
        90s))
        << diagnostics();
    // Launch alone runs the scheduled tasks too: the log shows the address reached the woken Kavo.
    EXPECT_EQ(logCount("opening a rstkp address"), 1u) << diagnostics();
    EXPECT_EQ(quitWoken(), std::optional<int>(0));
    helper.terminate();
    EXPECT_TRUE(helper.waitForFinished(10000));
    QDBusConnection::disconnectFromBus("observer");
    ASSERT_TRUE(done);
    EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
}

} // namespace
} // namespace AppTests
