// The programs Kavo starts never write into Kavo's log (its standard error and output, as start-up makes them):
// each start route runs a stand-in on PATH that chatters on both streams, and the log keeps none of it raw. Only a
// failing xdg-open's message reaches it, escaped and attributed.
#include "App/Desktop/BusDesktop.h"
#include "App/Log/LogLineEscaping.h"
#include "Platform/LoginItem.h"
#include "Platform/VolumeMounter.h"
#include "UI/Controls/DesktopOpening.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"
#include "support/ui/UiFixture.h"

#include <QtCore/QDir>
#include <QtDBus/QDBusConnection>
#include <QtGui/QDesktopServices>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string contents(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Standard error and output go to a file while it exists, as the program's log file takes them.
class RedirectedOutput {
public:
    explicit RedirectedOutput(const std::string& file)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int log = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::close(log);
    }
    ~RedirectedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(_out, STDOUT_FILENO);
        ::dup2(_err, STDERR_FILENO);
        ::close(_out);
        ::close(_err);
    }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
    const int _out = ::dup(STDOUT_FILENO);
    const int _err = ::dup(STDERR_FILENO);
};

class StartedProgramsLogTest : public UiTest::UiFixture {
protected:
    StartedProgramsLogTest()
    {
        for (const char* name : {"PATH", "TMPDIR", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name))
                _saved.emplace_back(name, std::string(value));
            else
                _saved.emplace_back(name, std::nullopt);
        }
        setenv("PATH", (here.makeDir("bin") + ":" + std::getenv("PATH")).c_str(), 1);
        // xdg-open's message files land here, so the test sees when they are gone.
        setenv("TMPDIR", here.makeDir("tmp").c_str(), 1);
        setenv("XDG_CONFIG_HOME", here.makeDir("config").c_str(), 1);
    }
    ~StartedProgramsLogTest() override
    {
        for (const auto& [name, value] : _saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // A stand-in that writes a line with a terminal escape to each stream, then leaves a mark, and ends with
    // $FAKE_STATUS.
    std::string standIn(const std::string& relative) const
    {
        return here.writeFile(relative,
                              "#!/bin/sh\n"
                              "name=$(basename \"$0\")\n"
                              "printf 'raw-stderr of %s \\033[31m red\\n' \"$name\" >&2\n"
                              "printf 'raw-stdout of %s\\n' \"$name\"\n"
                              ": > \"" +
                                  here.pathOf("ran-") +
                                  "$name\"\n"
                                  "exit \"${FAKE_STATUS:-0}\"\n",
                              0755);
    }
    bool ran(const std::string& name) const { return std::filesystem::exists(here.pathOf("ran-" + name)); }
    bool messageFilesLeft() const { return !QDir(QDir::tempPath()).entryList({"kavo-xdg-open-*"}).isEmpty(); }

    TestSupport::TempDir here{"started-programs"};

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST_F(StartedProgramsLogTest, StartedProgramsKeepTheirOutputOutOfTheLog)
{
    standIn("bin/xdg-open");
    standIn("bin/gio");
    const std::string helper = standIn("helper/KavoScheduleHelper");
    const LogLineEscaping escaping;

    const struct {
        const char* route;
        const char* program;
        int status;
        std::function<void()> start;
        std::vector<std::string> logged; // lines the log must hold
    } routes[] = {
        {"an address the controller opens",
         "xdg-open",
         0,
         [] { BusDesktop().openURL("https://example.invalid/page"); },
         {}},
        {"a folder a window shows, and xdg-open fails",
         "xdg-open",
         4,
         [this] {
             const DesktopOpening opening(nullptr);
             EXPECT_TRUE(QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(here.path()))));
         },
         {"xdg-open ended with status 4", "xdg-open: raw-stderr of xdg-open \\x1b[31m red"}},
        {"the schedule helper switched on",
         "KavoScheduleHelper",
         0,
         [&helper] {
             std::string why;
             EXPECT_TRUE(Platform::LoginItem(helper, QDBusConnection(QString())).setEnabled(true, &why)) << why;
         },
         {}},
        {"a network share mounted",
         "gio",
         2,
         [] { Platform::Volumes::Mounter(QDBusConnection(QString())).mountURLString("smb://server.invalid/share"); },
         {}},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.route);
        const std::string log = here.pathOf(std::string("log-") + route.route);
        std::filesystem::remove(here.pathOf(std::string("ran-") + route.program));
        setenv("FAKE_STATUS", std::to_string(route.status).c_str(), 1);
        {
            const RedirectedOutput redirected(log);
            route.start();
            // Its output comes before its mark; a failure is logged once xdg-open's end is heard, and its message
            // file goes after that.
            TestSupport::runLoopUntil([&] { return ran(route.program) && !messageFilesLeft(); }, 60s);
        }
        unsetenv("FAKE_STATUS");
        ASSERT_TRUE(ran(route.program));
        EXPECT_FALSE(messageFilesLeft());
        const std::string text = contents(log);
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find("raw-stdout"), std::string::npos) << text;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            EXPECT_NE(line.rfind("raw-", 0), 0u) << line;
        for (const std::string& expected : route.logged)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

} // namespace
