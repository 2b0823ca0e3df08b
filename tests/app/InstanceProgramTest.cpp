// One Kavo per session, with real processes on a private session bus: a later Kavo hands its URL to the running
// one, which downloads it; two started at once leave one owner; a running Kavo that does not answer is reported;
// the desktop entry, made the handler of its schemes, brings the URLs xdg-open and gio open to the running Kavo.
#include "ProgramFixture.h"

#include "Platform/SingleInstance.h"
#include "support/NginxPeer.h"
#include "support/PrivateBus.h"
#include "support/TestData.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusReply>

#include <fstream>
#include <regex>

namespace AppTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceProgramTest : public ProgramFixture {
protected:
    InstanceProgramTest() { setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1); }
    ~InstanceProgramTest() override { QDBusConnection::disconnectFromBus(watcherName); }

    // The pid of the process that owns Kavo's name on the test's bus; none when nobody does.
    std::optional<pid_t> ownerPid()
    {
        QDBusConnection watcher = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), watcherName);
        const QDBusReply<uint> pid = watcher.interface()->servicePid(Platform::SingleInstance::serviceName);
        if (!pid.isValid())
            return std::nullopt;
        return pid_t(pid.value());
    }
    // Runs a program to its end in this test's environment with `extra` variables; its exit code and output.
    static std::pair<int, std::string> run(const QString& program, const QStringList& arguments,
                                           const QProcessEnvironment& extra = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool ended = process.waitForFinished(30000);
        EXPECT_TRUE(ended) << program.toStdString() << " still runs";
        return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAll().toStdString()};
    }

    static constexpr const char* watcherName = "kavo-test-watcher";
    TestSupport::PrivateBus bus;
};

TEST_F(InstanceProgramTest, TheFirstKavoTakesItsOwnUrlAndALaterOneHandsItsUrlOverAndEnds)
{
    TestSupport::NginxPeer nginx;
    constexpr uint64_t size = 300000;
    const std::string own = nginx.putRandomFile("own.bin", size, 10);
    const std::string handed = nginx.putRandomFile("handed.bin", size, 11);
    KavoProcess first({nginx.httpUrl("/own.bin")});
    waitUntilLaunched(1);
    ASSERT_EQ(ownerPid(), std::optional<pid_t>(first.pid()));

    KavoProcess later({nginx.httpUrl("/handed.bin")});
    EXPECT_EQ(later.wait(30s), std::optional<int>(0));
    for (const auto& [name, source] : {std::pair{"own.bin", own}, std::pair{"handed.bin", handed}}) {
        SCOPED_TRACE(name);
        std::optional<fs::path> done;
        ASSERT_TRUE(waitFor(
            [&] {
                done = findInDownloads(name);
                return done && fs::file_size(*done) == size && !findInDownloads(std::string(name) + ".kavo");
            },
            60s))
            << TestSupport::ReadFileBytes(logFile().string());
        EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
    }
    EXPECT_EQ(logCount("handed 1 item(s) to the running Kavo"), 1u);
    EXPECT_EQ(logCount("launched with"), 1u) << "the later Kavo opened nothing of its own";
    quit(first);
}

TEST_F(InstanceProgramTest, AHostileExtensionUrlHandedOverWritesNothingOutsideTheDownloadsFolder)
{
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("hostile.bin", 4096, 12);
    const std::string outside = home.pathOf("outside");
    const auto escaped = [](const std::string& text) {
        return QString::fromStdString(text).toUtf8().toPercentEncoding().toStdString();
    };
    const std::string url = "openinkavo3://downloadWithKavo?url=" + escaped(nginx.httpUrl("/hostile.bin")) +
                            "&savePath=" + escaped(outside) + "&folder=" + escaped(outside) +
                            "&filename=" + escaped("../../outside/escaped.bin") +
                            "&newName=" + escaped("../../../escaped.bin") + "&ChangedTargetFolder=1";
    KavoProcess first;
    waitUntilLaunched(1);
    KavoProcess later({url});
    EXPECT_EQ(later.wait(30s), std::optional<int>(0));
    ASSERT_TRUE(waitFor([&] { return logCount("opening a openinkavo3 address") == 1; }, 30s));
    // Whatever the URL makes of it, a download it starts ends before the check.
    waitFor([&] { return nginx.accessLog().size() > 0 && !findInDownloads("hostile.bin.kavo"); }, 10s);
    quit(first);

    EXPECT_FALSE(fs::exists(outside));
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(home.path(), error); !error && it != fs::end(it);
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find("escaped") != std::string::npos || name == "hostile.bin") {
            EXPECT_EQ(it->path().string().rfind(downloads().string() + "/", 0), 0u) << it->path();
        }
    }
}

TEST_F(InstanceProgramTest, TwoKavoStartedAtOnceLeaveOneOwnerAndTheOtherEndsWithZero)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        KavoProcess one;
        KavoProcess two;
        // The one that lost the name activates the winner and ends.
        std::optional<int> ended;
        KavoProcess* running = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                if ((ended = one.wait(0ms)))
                    running = &two;
                else if ((ended = two.wait(0ms)))
                    running = &one;
                return ended.has_value();
            },
            30s));
        EXPECT_EQ(ended, std::optional<int>(0));
        EXPECT_EQ(ownerPid(), std::optional<pid_t>(running->pid()));
        EXPECT_FALSE(running->wait(1s)) << "the owner keeps running";
        quit(*running);
    }
    EXPECT_EQ(logCount("launched with"), 3u);
    EXPECT_EQ(logCount("handed 0 item(s) to the running Kavo"), 3u);
}

TEST_F(InstanceProgramTest, ARunningKavoThatDoesNotAnswerIsReportedAndTheLaterOneFails)
{
    KavoProcess first;
    waitUntilLaunched(1);
    first.signal(SIGSTOP);
    KavoProcess later({"http://127.0.0.1/never.bin"});
    const std::optional<int> status = later.wait(60s);
    first.signal(SIGCONT);
    EXPECT_EQ(status, std::optional<int>(3));
    EXPECT_EQ(logCount("the running Kavo did not answer"), 1u);
    quit(first);
}

// A Kavo of another session holds the folders: a Kavo on this bus claims the name first, is refused the folders,
// and ends with the refusal's status before it makes anything, the name given back for the next one.
TEST_F(InstanceProgramTest, AKavoRefusedTheFoldersAfterClaimingTheNameEndsWithTwoAndLeavesTheNameFree)
{
    TestSupport::PrivateBus otherSession("kavo-other-bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", otherSession.address().c_str(), 1);
    KavoProcess holder;
    waitUntilLaunched(1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    KavoProcess refused({"http://127.0.0.1/refused.bin"});
    EXPECT_EQ(refused.wait(30s), std::optional<int>(2));
    EXPECT_EQ(ownerPid(), std::nullopt);
    EXPECT_EQ(logCount("is in use by another Kavo"), 1u);
    EXPECT_EQ(logCount("launched with"), 1u);
    EXPECT_EQ(logCount("handed"), 0u);
    quit(holder);
}

TEST_F(InstanceProgramTest, TheDesktopEntryIsValidAndUrlsOfItsSchemesOpenedByTheDesktopReachTheRunningKavo)
{
    const fs::path entry = fs::path(KAVO_SOURCE_DIR) / "resources/com.tarvex.Kavo3.desktop";
    const auto [validCode, validOutput] = run("desktop-file-validate", {QString::fromStdString(entry.string())});
    EXPECT_EQ(validCode, 0) << validOutput;
    EXPECT_EQ(validOutput, "");

    // The entry as installed, its Exec pointed at the built program.
    std::string text = TestSupport::ReadFileBytes(entry.string());
    text = std::regex_replace(text, std::regex("^Exec=Kavo ", std::regex::multiline),
                              std::string("Exec=") + KAVO_PROGRAM + " ");
    home.writeFile(".local/share/applications/com.tarvex.Kavo3.desktop", text);
    // Generic mode: an X display named, no desktop environment.
    QProcessEnvironment generic;
    generic.insert("DISPLAY", ":0");
    // No X server answers there: the Kavo the desktop starts shows its windows nowhere.
    generic.insert("QT_QPA_PLATFORM", "offscreen");
    for (const char* variable :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
        generic.insert(variable, "");

    KavoProcess first;
    waitUntilLaunched(1);
    // xdg-open 1.1.3 takes no scheme with a digit in it: such URLs are opened with gio.
    struct Case {
        const char* scheme;
        QStringList opener;
    };
    const std::vector<Case> cases = {
        {"openinkavotevu", {"xdg-open"}}, {"rstkp", {"xdg-open"}}, {"openinkavo3", {"gio", "open"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        const QString handler = QString("x-scheme-handler/") + c.scheme;
        const auto [defaultCode, defaultOutput] =
            run("xdg-mime", {"default", "com.tarvex.Kavo3.desktop", handler}, generic);
        ASSERT_EQ(defaultCode, 0) << defaultOutput;
        const auto [queryCode, queryOutput] = run("xdg-mime", {"query", "default", handler}, generic);
        EXPECT_EQ(queryOutput, "com.tarvex.Kavo3.desktop\n");

        const std::string url = std::string(c.scheme) + "://downloadWithKavo?url=http%3A%2F%2F127.0.0.1%2Fx.bin";
        QStringList words = c.opener;
        const auto [openCode, openOutput] = run(words.takeFirst(), words << QString::fromStdString(url), generic);
        EXPECT_EQ(openCode, 0) << openOutput;
        EXPECT_TRUE(waitFor([&] { return logCount(std::string("opening a ") + c.scheme + " address") == 1; }, 30s))
            << TestSupport::ReadFileBytes(logFile().string());
    }
    EXPECT_EQ(logCount("launched with"), 1u);
    quit(first);
}

} // namespace
} // namespace AppTests
