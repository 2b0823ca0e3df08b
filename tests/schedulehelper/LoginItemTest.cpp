// The helper's login item in a scratch XDG_CONFIG_HOME and a bus the test starts: a valid autostart entry
// whose Exec reads back as the helper's path, on starts the helper, off removes the entry and ends it, and a
// failure is answered false with its reason.
#include "Platform/LoginItem.h"
#include "Platform/HelperBus.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs a program to its end; its exit code, -1 when it did not end normally in time.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

class LoginItemTest : public ::testing::Test {
protected:
    LoginItemTest()
    {
        TestSupport::application();
        setenv("XDG_CONFIG_HOME", home.pathOf(".config").c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
    }

    TestSupport::TempDir home{"login-item"};
};

TEST_F(LoginItemTest, TheEntryIsValidAndItsExecRunsTheHelpersPath)
{
    const std::string names[] = {"Kavo Helper 100%", "quote\" dollar$ back\\slash `tick`", "plain"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A script standing in for the helper writes the path it was started by.
        const std::string output = home.pathOf("started-as");
        std::filesystem::remove(output);
        const std::filesystem::path helper =
            home.writeFile(name + "/KavoScheduleHelper", "#!/bin/sh\nprintf '%s' \"$0\" > '" + output + "'\n", 0755);
        // GLib looks for the program before it turns "%%" into "%": a stand-in where it looks lets the launch
        // go on to the path the Exec line stands for.
        std::string doubled;
        for (char c : name)
            doubled += c == '%' ? std::string("%%") : std::string(1, c);
        if (doubled != name)
            home.writeFile(doubled + "/KavoScheduleHelper", "#!/bin/sh\nexit 1\n", 0755);
        const Platform::LoginItem item(helper, QDBusConnection(QString()));
        const std::string entryFile = home.writeFile("entry/com.tarvex.Kavo3.KavoScheduleHelper.desktop", item.entry());

        QByteArray said;
        EXPECT_EQ(run("desktop-file-validate", {QString::fromStdString(entryFile)}, &said), 0);
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        // GLib reads the Exec line as the autostart does.
        ASSERT_EQ(run("gio", {"launch", QString::fromStdString(entryFile)}, &said), 0) << said.toStdString();
        ASSERT_TRUE(TestSupport::runLoopUntil([&] { return !contents(output).empty(); }, 20s));
        EXPECT_EQ(contents(output), helper.string());
    }
}

TEST_F(LoginItemTest, OnStartsTheHelperAndOffEndsIt)
{
    TestSupport::PrivateBus bus{"login-bus"};
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "login-item");
    const QString helperName =
        QString::fromUtf8(Platform::HelperBus::serviceName.data(), qsizetype(Platform::HelperBus::serviceName.size()));
    const auto owned = [&] { return connection.interface()->isServiceRegistered(helperName).value(); };
    Platform::LoginItem item(KAVO_SCHEDULE_HELPER, connection);
    // An entry left by a build elsewhere is replaced.
    home.writeFile(".config/autostart/com.tarvex.Kavo3.KavoScheduleHelper.desktop",
                   "[Desktop Entry]\nType=Application\nName=Old\nExec=/opt/old/KavoScheduleHelper\n");

    std::string why;
    ASSERT_TRUE(item.setEnabled(true, &why)) << why;
    EXPECT_TRUE(Platform::LoginItem::isEnabled());
    EXPECT_EQ(contents(Platform::LoginItem::entryPath()), item.entry());
    EXPECT_TRUE(TestSupport::runLoopUntil(owned, 20s));

    ASSERT_TRUE(item.setEnabled(false, &why)) << why;
    EXPECT_FALSE(Platform::LoginItem::isEnabled());
    EXPECT_FALSE(std::filesystem::exists(Platform::LoginItem::entryPath()));
    EXPECT_TRUE(TestSupport::runLoopUntil([&] { return !owned(); }, 20s));

    // Off again, with no helper running, is what was asked for.
    EXPECT_TRUE(item.setEnabled(false, &why)) << why;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDBusConnection::disconnectFromBus("login-item");
}

TEST_F(LoginItemTest, FailuresAreAnsweredFalseWithTheReason)
{
    const struct {
        std::string name;
        std::string autostart; // what sits at $XDG_CONFIG_HOME/autostart: "" nothing, "file" a file
        std::filesystem::path helper;
        std::string reason;
    } cases[] = {
        {"autostart is a file", "file", KAVO_SCHEDULE_HELPER, "cannot create"},
        {"a relative helper path", "", "KavoScheduleHelper", "not absolute"},
        {"no helper at the path", "", home.pathOf("missing/KavoScheduleHelper"), "cannot start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.pathOf(".config"));
        if (c.autostart == "file")
            home.writeFile(".config/autostart", "not a folder");
        Platform::LoginItem item(c.helper, QDBusConnection(QString()));
        std::string why;
        EXPECT_FALSE(item.setEnabled(true, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

} // namespace
