// Kavo and its schedule helper as built, on a private session bus with every program's clock moved to a Tuesday
// just before 13:00 and hour 13 marked: a task added with start type 2 waits, and at the hour the helper's one
// notice makes Kavo download it.
#include "ProgramFixture.h"

#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Model/Settings/WeekSchedule.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/PropertyList.h"
#include "support/NginxPeer.h"
#include "support/PrivateBus.h"
#include "support/QtEventLoop.h"

#include <QtCore/QProcess>

namespace AppTests {
namespace {

using namespace std::chrono_literals;

class ScheduledHourProgramTest : public ProgramFixture {
protected:
    ScheduledHourProgramTest()
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
        setenv("TZ", "UTC", 1);
    }
    ~ScheduledHourProgramTest() override
    {
        unsetenv("KAVO_CLOCK_OFFSET");
        unsetenv("TZ");
    }

    TestSupport::PrivateBus session{"session-bus"};
};

TEST_F(ScheduledHourProgramTest, TheHelpersNoticeAtTheHourStartsTheScheduledTask)
{
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("scheduled.bin", 256 << 10, 5);
    WeekSchedule::States states{};
    states[2][13] = 1;
    const Platform::Value week = WeekSchedule::weekValue(states);
    // New tasks wait for the schedule; the scheduler is on, with its file, as the preferences leave them.
    defaults().setObject(Platform::Dictionary{{"StartType", 2}}, "NewTaskDefaults");
    Platform::Dictionary& settings = KavoSettingsSingleton::sharedSettingsDictionary();
    settings[std::string(kSchedulerEnabledKey)] = true;
    settings["SpeedLimitSchedule"] = week;
    KavoSettingsSingleton::save();
    const Platform::Dictionary helperSettings{{std::string(kSchedulerEnabledKey), true}, {"SpeedLimitSchedule", week}};
    std::filesystem::create_directories(HelperSettings::pathForSaveSettings().parent_path());
    ASSERT_TRUE(Platform::writePropertyList(HelperSettings::pathForSaveSettings(), helperSettings));

    // Tuesday 2026-12-15 12:59:40 for Kavo and the helper alike: time for a loaded machine to launch Kavo before
    // the hour.
    const auto target = std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + 12h + 59min + 40s;
    const auto offset = std::chrono::duration_cast<std::chrono::seconds>(target - std::chrono::system_clock::now());
    setenv("KAVO_CLOCK_OFFSET", std::to_string(offset.count()).c_str(), 1);

    TestSupport::application();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "observer");
    int notices = 0;
    Platform::DistributedCenter center(bus);
    ASSERT_TRUE(center.observe([&](const std::string& name) { notices += name == "OnProcessScheduledTasks"; }));

    KavoProcess kavo({nginx.httpUrl("/scheduled.bin")});
    waitUntilLaunched(1);
    // Kavo counts its scheduled task into the helper's file.
    ASSERT_TRUE(waitFor(
        [] {
            return HelperSettings::read().value_or(Platform::Dictionary{})["ScheduledTasksCount"] == Platform::Value(1);
        },
        30s))
        << TestSupport::ReadFileBytes(logFile().string());
    EXPECT_FALSE(findInDownloads("scheduled.bin"));

    QProcess helper;
    helper.start(KAVO_SCHEDULE_HELPER, {});
    ASSERT_TRUE(helper.waitForStarted(10000));
    std::optional<std::filesystem::path> done;
    EXPECT_TRUE(TestSupport::runLoopUntil(
        [&] {
            done = findInDownloads("scheduled.bin");
            return done && !findInDownloads("scheduled.bin.kavo") && std::filesystem::file_size(*done) == 256 << 10;
        },
        90s))
        << TestSupport::ReadFileBytes(logFile().string()) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(notices, 1);
    quit(kavo);
    helper.terminate();
    EXPECT_TRUE(helper.waitForFinished(10000));
    center.stopObserving();
    QDBusConnection::disconnectFromBus("observer");
    ASSERT_TRUE(done);
    EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
}

} // namespace
} // namespace AppTests
