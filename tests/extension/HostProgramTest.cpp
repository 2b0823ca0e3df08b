// The built host over a pipe, as a browser runs it: framed messages in, one framed reply each, and a fake Kavo
// on a private bus recording what it is asked to open.
#include "Platform/SingleInstance.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

QByteArray frame(const std::string& body)
{
    const std::uint32_t length = std::uint32_t(body.size());
    QByteArray bytes(reinterpret_cast<const char*>(&length), sizeof length);
    return bytes + QByteArray::fromStdString(body);
}

QByteArray header(std::uint32_t length)
{
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
}

std::vector<QJsonObject> replies(const QByteArray& output)
{
    std::vector<QJsonObject> list;
    for (qsizetype at = 0; at + 4 <= output.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, output.constData() + at, sizeof length);
        list.push_back(QJsonDocument::fromJson(output.mid(at + 4, length)).object());
        at += 4 + length;
    }
    return list;
}

std::string command(const char* name, const std::string& userInfo)
{
    return R"({"command":")" + std::string(name) + R"(","userInfo":)" + userInfo + "}";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HostProgram : public ::testing::Test {
protected:
    void SetUp() override { TestSupport::application(); }

    // The fake Kavo: owns the name on the private bus and records what it is asked to open.
    void runFakeKavo()
    {
        std::string why;
        ASSERT_EQ(_kavo.claim({{},
                               [this](const std::vector<std::string>& uris) {
                                   opened.insert(opened.end(), uris.begin(), uris.end());
                               }},
                              &why),
                  Platform::SingleInstance::Claim::Owned)
            << why;
    }

    void start(const std::string& program = KAVO_SAFARI_HOST)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(_bus.address()));
        host.setProcessEnvironment(environment);
        // As a browser starts it: the manifest's path and the extension's id.
        host.start(QString::fromStdString(program), {"/m/com.tarvex.kavo3.json", "kavo3@tarvex.com"});
        ASSERT_TRUE(host.waitForStarted(30000));
    }

    void write(const QByteArray& bytes)
    {
        host.write(bytes);
        // Each piece on its own, so the host meets short reads.
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return host.bytesToWrite() == 0; }, 30s));
    }

    // Waits for the host's end while the fake Kavo answers; the standard output and error stay to be read.
    void finish()
    {
        host.closeWriteChannel();
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return host.state() == QProcess::NotRunning; }, 60s));
        output = host.readAllStandardOutput();
        errors = host.readAllStandardError().toStdString();
    }

    QProcess host;
    std::vector<std::string> opened;
    QByteArray output;
    std::string errors;

private:
    TestSupport::PrivateBus _bus;
    Platform::SingleInstance _kavo{_bus.address()};
};

TEST_F(HostProgram, HandsEachCommandToTheRunningKavoAndRepliesToEachMessage)
{
    runFakeKavo();
    start();
    const std::string first =
        command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2Fa%26b","referrer":"http%3A%2F%2Fr%2F"})");
    const std::string refused = command("downloadWithKavo", R"({"clickLink":"file%3A%2F%2F%2Fx","referrer":"R"})");
    const std::string second =
        command("downloadAllWithKavo", R"({"allUrls":"ftp%3A%2F%2Fh%2F1","allUrlsCount":1,"referrer":"R"})");
    // Two messages in one write, then one in pieces that split its length and its body.
    ASSERT_NO_FATAL_FAILURE(write(frame(first) + frame(refused)));
    const QByteArray split = frame(second);
    ASSERT_NO_FATAL_FAILURE(write(split.left(2)));
    ASSERT_NO_FATAL_FAILURE(write(split.mid(2, 10)));
    ASSERT_NO_FATAL_FAILURE(write(split.mid(12)));
    ASSERT_NO_FATAL_FAILURE(write(frame(R"({"toolbarItemClicked":true})")));
    ASSERT_NO_FATAL_FAILURE(finish());

    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << errors;
    const std::vector<QJsonObject> answers = replies(output);
    ASSERT_EQ(answers.size(), 4u) << output.toStdString();
    EXPECT_EQ(answers[0], QJsonObject({{"result", "opened"}}));
    EXPECT_EQ(answers[1].value("result"), "refused");
    EXPECT_TRUE(answers[1].value("reason").toString().contains("not an absolute"));
    EXPECT_EQ(answers[2], QJsonObject({{"result", "opened"}}));
    EXPECT_EQ(answers[3], QJsonObject({{"result", "logged"}}));
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "openinkavoquon://downloadWithKavo?url=http%3A%2F%2Fh%2Fa%26b&browser=Safari"
                          "&referrer=http%3A%2F%2Fr%2F&cookie=",
                          "openinkavoquon://downloadAllWithKavo?urlsCount=1&urls=ftp%3A%2F%2Fh%2F1&browser=Safari"
                          "&referrer=R&cookie=",
                      }));
}

TEST_F(HostProgram, EndsOnABrokenFrameWithoutOpeningIt)
{
    const std::string whole =
        frame(command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"R"})")).toStdString();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    const Case cases[] = {
        {"length 0", header(0) + "{}", "length 0"},
        // The body is never sent: a host that waited for it would never end.
        {"over the cap", header(1024 * 1024 + 1), "over the cap"},
        {"end inside the length", QByteArray::fromStdString(whole.substr(0, 3)), "inside a message's length"},
        {"end inside the body", QByteArray::fromStdString(whole.substr(0, whole.size() - 1)), "inside a message"},
    };
    runFakeKavo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ASSERT_NO_FATAL_FAILURE(write(c.bytes));
        if (std::string(c.name) == "over the cap") {
            ASSERT_TRUE(TestSupport::runLoopUntil([&] { return host.state() == QProcess::NotRunning; }, 60s));
        }
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_EQ(host.exitCode(), 1) << errors;
        EXPECT_TRUE(output.isEmpty());
        EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(HostProgram, NeverLogsACookie)
{
    runFakeKavo();
    start();
    const std::string cookie = "sid%3Dsecret4711";
    ASSERT_NO_FATAL_FAILURE(write(
        frame(command("downloadWithKavo",
                      R"({"clickLink":"http%3A%2F%2Fh%2F","referrer":"R","cookie":")" + cookie + R"("})")) +
        frame(command("downloadWithKavo", R"({"clickLink":"data%3Ax","referrer":"R","cookie":")" + cookie + R"("})")) +
        frame(command("other", R"({"referrer":"R","cookie":")" + cookie + R"("})")) +
        frame(R"({"message":"m","page":"http://h/","userInfo":{"cookie":"sid=secret4711","Cookies":"secret4711"}})")));
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(host.exitCode(), 0) << errors;
    EXPECT_EQ(replies(output).size(), 4u);
    // The first only: the second's link is refused, and the unknown command's escaped cookie ends in the URL's
    // host, which no URL holds.
    EXPECT_EQ(opened.size(), 1u) << errors;
    EXPECT_NE(errors.find("The extension received a message (m) from a script injected into (http://h/)"),
              std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("secret4711"), std::string::npos) << errors;
}

// A page chooses its message's name, address and values: each is logged on the host's one line, with every value
// masked, the address without its user, query or fragment, and line breaks escaped.
TEST_F(HostProgram, LogsAPagesMessageOnOneLineWithEveryValueMasked)
{
    runFakeKavo();
    start();
    ASSERT_NO_FATAL_FAILURE(write(
        frame(R"({"message":"m\r\nKavoSafariExtension: forged","page":"http://user:pw4711@h/p?token=t4711#f4711",)"
              R"("userInfo":{"password":"pw4711","cookie":"sid=4711","nested":{"a":"x4711"},"line\nkey":4711}})")));
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(host.exitCode(), 0) << errors;
    EXPECT_EQ(errors, "KavoSafariExtension: The extension received a message (m\\x0d\\x0aKavoSafariExtension: forged) "
                      "from a script injected into (http://h/p?(masked)#(masked)) with userInfo "
                      R"x(({"cookie":"(masked)","line\nkey":"(masked)","nested":"(masked)","password":"(masked)"}))x"
                      "\n");
}

// Whatever a reader of the log may take for a line's end stays inside the message's one line as an escape: the
// controls, next line (U+0085) and the Unicode line and paragraph separators.
TEST_F(HostProgram, LogsEveryLineSeparatorAPageSendsAsAnEscape)
{
    struct Case {
        const char* name;
        const char* json; // as the page's message holds it
        const char* logged;
    };
    const Case cases[] = {
        {"line feed", "\\n", "\\x0a"},
        {"carriage return", "\\r", "\\x0d"},
        {"vertical tab", "\\u000b", "\\x0b"},
        {"form feed", "\\f", "\\x0c"},
        {"next line", "\\u0085", "\\x85"},
        {"line separator", "\\u2028", "\\u2028"},
        {"paragraph separator", "\\u2029", "\\u2029"},
    };
    runFakeKavo();
    start();
    QByteArray frames;
    for (const Case& test : cases)
        frames += frame(std::string(R"({"message":"a)") + test.json + R"(b","page":"http://h/"})");
    ASSERT_NO_FATAL_FAILURE(write(frames));
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(host.exitCode(), 0) << errors;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_NE(errors.find("message (a" + std::string(test.logged) + "b) from"), std::string::npos) << errors;
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), std::ssize(cases)) << errors;
    for (const char* raw : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"})
        EXPECT_EQ(errors.find(raw), std::string::npos) << errors;
}

// No Kavo on the bus: the host starts the one beside it, which records its arguments and channels.
class HostStartingKavo : public HostProgram {
protected:
    void SetUp() override
    {
        HostProgram::SetUp();
        _copy = _dir.pathOf("KavoSafariExtension");
        std::filesystem::copy_file(KAVO_SAFARI_HOST, _copy);
        _dir.writeFile("Kavo",
                       "#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       "channels=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\n"
                       "{ echo \"arguments $#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;\n"
                       "  echo \"$channels\"; } > \"$dir/started.part\"\n"
                       "mv \"$dir/started.part\" \"$dir/started\"\n"
                       // A Kavo runs on while it starts: the host waits for its name as long as it runs.
                       "i=0; while [ ! -e \"$dir/claimed\" ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done\n",
                       0755);
    }

    void TearDown() override { _dir.writeFile("claimed", ""); }

    std::string started()
    {
        const std::string path = _dir.pathOf("started");
        if (!TestSupport::runLoopUntil([&] { return std::filesystem::exists(path); }, 60s))
            return {};
        return readFile(path);
    }

    // The started Kavo (the fixture's script) gets no argument and none of the host's channels; the fake Kavo then
    // takes the name and is handed `url`.
    void expectStartedBareThenHandedOver(const std::string& message, const std::string& url)
    {
        start(_copy);
        ASSERT_NO_FATAL_FAILURE(write(frame(message)));
        EXPECT_EQ(started(), "arguments 0\n/dev/null\n/dev/null\n/dev/null\n");
        runFakeKavo();
        _dir.writeFile("claimed", "");
        ASSERT_NO_FATAL_FAILURE(finish());
        EXPECT_EQ(opened, std::vector<std::string>{url});
        EXPECT_EQ(replies(output), std::vector<QJsonObject>{QJsonObject({{"result", "opened"}})});
    }

    std::string _copy;

private:
    TestSupport::TempDir _dir{"kavo-host"};
};

// The URL carries the link's cookies, and any local user reads a process's arguments: Kavo is started bare, with
// a short URL as with a long one, and takes the URL on the bus once it owns its name.
TEST_F(HostStartingKavo, StartsKavoBareAndHandsALinksCookieOverOnTheBus)
{
    expectStartedBareThenHandedOver(
        command("downloadWithKavo", R"({"clickLink":"http%3A%2F%2Fh%2F%20x","referrer":"R","cookie":"sid%3Ds3cr3t"})"),
        "openinkavoquon://downloadWithKavo?url=http%3A%2F%2Fh%2F%20x&browser=Safari&referrer=R&cookie=sid%3Ds3cr3t");
}

TEST_F(HostStartingKavo, StartsKavoBareAndHandsAUrlTooLongForAnArgumentOverOnTheBus)
{
    std::string links;
    for (int i = 0; i < 4000; ++i)
        links += (i ? "%7C%7C" : "") + std::string("http%3A%2F%2F127.0.0.1%2Ffile") + std::to_string(i);
    const std::string url =
        "openinkavoquon://downloadAllWithKavo?urlsCount=0&urls=" + links + "&browser=Safari&referrer=R&cookie=";
    ASSERT_GT(url.size(), 128u * 1024);
    expectStartedBareThenHandedOver(command("downloadAllWithKavo", R"({"allUrls":")" + links + R"(","referrer":"R"})"),
                                    url);
}

} // namespace
