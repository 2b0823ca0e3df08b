// The built KavoScheduleHelper on a bus the test starts, its clock moved by KAVO_CLOCK_OFFSET to a Tuesday just
// before 13:00 with hour 13 marked: a running Kavo (the test owning Kavo's name) gets one notice, a Kavo not
// running is started through xdg-open, and a week whose Tuesday lacks an hour starts nothing while the helper
// lives on.
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/HelperBus.h"
#include "Platform/PropertyList.h"
#include "Platform/SingleInstance.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"
#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// A file that does not exist reads as an empty string, so waiting for content also covers the time
// before the file is made.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Seconds from now to Tuesday 2026-12-15 at 12:00 UTC plus the given minutes and seconds.
long long offsetTo(int minute, int second)
{
    // The minutes are added as a duration and may pass 59: minute 59 and second 56 give 12:59:56,
    // minute 60 gives 13:00:00.
    const auto target = std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + std::chrono::hours(12) +
                        std::chrono::minutes(minute) + std::chrono::seconds(second);
    return std::chrono::duration_cast<std::chrono::seconds>(target - std::chrono::system_clock::now()).count();
}

// Day 2 is Tuesday, counted from Sunday = 0.
Platform::Value weekWithTuesday13()
{
    WeekSchedule::States states{};
    states[2][13] = 1;
    return WeekSchedule::weekValue(states);
}

// Read by position, this week would look marked at 13:00, so a helper that trusted positions would
// send a notice in the test. The day keeps 23 hours.
Platform::Value tuesdayLackingHour5()
{
    // Hour 14 is marked; with hour 5 gone its dictionary sits at position 13.
    WeekSchedule::States states{};
    states[2][14] = 1;
    Platform::Value week = WeekSchedule::weekValue(states);
    // A reference into the week, so the erase changes the value that is returned.
    Platform::Array& tuesday = *(*week.asArray())[2].asArray();
    tuesday.erase(tuesday.begin() + 5);
    return week;
}

TEST(HelperProgram, WakesKavoAtTheMarkedHourAndNeverOnADamagedWeek)
{
    // Both outcomes are given for each case: a notice count of 0 means none may arrive, and an
    // empty opened text means xdg-open must not have run. The first two cases start four seconds
    // before 13:00, so the helper lives through the turn of the hour.
    const struct {
        std::string name;
        Platform::Value week;
        bool kavoRunning;
        int startMinute, startSecond; // past 12:00 on the Tuesday
        int notices;
        std::string opened;
    } cases[] = {
        {"Kavo running: one notice", weekWithTuesday13(), true, 59, 56, 1, ""},
        {"Kavo not running: xdg-open starts it", weekWithTuesday13(), false, 59, 56, 0, "rstkp://?scheduleState=1"},
        // Started in minute 0, so that its first word is said at the hour.
        {"Tuesday lacking hour 5", tuesdayLackingHour5(), true, 60, 0, 0, ""},
    };
    TestSupport::application();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir home{"helper-program"};
        // Each case has a fresh bus and home, so a name, a settings file or a recorded URL cannot
        // leak from one case into the next.
        TestSupport::PrivateBus bus{"helper-program-bus"};
        const QString connectionName = "helper-program";
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address()), connectionName);
        if (c.kavoRunning) {
            // Owning this name makes the test look like a running Kavo to the helper. In the
            // second case nobody owns it, and the helper has to start Kavo.
            ASSERT_TRUE(connection.registerService(Platform::SingleInstance::serviceName));
        }
        int notices = 0;
        Platform::DistributedCenter center(connection);
        // The comparison adds 1 for the awaited notice and 0 for another name. The observer must
        // be in place before the helper starts, or an early notice could be missed.
        ASSERT_TRUE(center.observe([&](const std::string& name) { notices += name == "OnProcessScheduledTasks"; }));

        const Platform::Dictionary settings{
            {std::string(kSchedulerEnabledKey), true}, {"SpeedLimitSchedule", c.week}, {"ScheduledTasksCount", 1}};
        home.writeFile(".config/com.tarvex.Kavo3.group/RVHelperSettings.plist", *Platform::propertyListXML(settings));
        const std::string opened = home.pathOf("opened");
        // A script in place of xdg-open writes its arguments to a file. It prints no newline, so
        // the file can be compared with the URL exactly.
        home.writeFile("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + opened + "'\n", 0755);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
        environment.insert("HOME", QString::fromStdString(home.path()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.pathOf(".config")));
        // The scratch folder comes first in PATH, so the script is found before a real xdg-open,
        // while the other programs stay reachable.
        environment.insert("PATH", QString::fromStdString(home.pathOf("bin")) + ":" + environment.value("PATH"));
        environment.insert("TZ", "UTC");
        // Worked out just before the start, so the time spent on earlier cases does not shift the
        // helper's clock.
        environment.insert("KAVO_CLOCK_OFFSET", QString::number(offsetTo(c.startMinute, c.startSecond)));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.start(KAVO_SCHEDULE_HELPER, {});
        ASSERT_TRUE(helper.waitForStarted(10000));
        QByteArray said;
        // What is read from standard error is gone from the process, so it is gathered in one
        // buffer. A phrase split over two reads is still found, and the text can be shown on
        // failure.
        const auto hasSaid = [&](const char* text) {
            said += helper.readAllStandardError();
            return said.contains(text);
        };

        // Waits for the sign that belongs to the case. Where nothing may be sent, the helper's
        // complaint shows that it has read the damaged week, so the zero checked below means
        // something.
        if (c.notices > 0)
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return notices >= c.notices; }, 60s)) << said.toStdString();
        else if (!c.opened.empty())
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return !contents(opened).empty(); }, 60s))
                << said.toStdString();
        else
            EXPECT_TRUE(TestSupport::runLoopUntil([&] { return hasSaid("holds no whole week"); }, 60s))
                << said.toStdString();
        // A call answered after whatever the helper sent before it.
        const QDBusMessage ping = connection.call(
            QDBusMessage::createMethodCall(QString::fromUtf8(Platform::HelperBus::serviceName.data(),
                                                             qsizetype(Platform::HelperBus::serviceName.size())),
                                           "/", "org.freedesktop.DBus.Peer", "Ping"),
            QDBus::Block, 10000);
        // The reply also shows that the helper still serves the bus after its decision.
        EXPECT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
        // The condition is never true and the limit is zero, so this just turns the event loop and
        // lets notices already received reach the observer before they are counted.
        TestSupport::runLoopUntil([] { return false; }, 0ms);

        // The wait above accepts one notice or more; this exact comparison catches a second one.
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(contents(opened), c.opened);
        EXPECT_EQ(helper.state(), QProcess::Running) << said.toStdString();
        helper.terminate();
        EXPECT_TRUE(helper.waitForFinished(10000));
        // The observer writes to this case's counter, so it is stopped before the connection is
        // dropped and the counter goes out of scope.
        center.stopObserving();
        // The next case uses the same connection name; without this it would get the connection to
        // this case's bus.
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

} // namespace
