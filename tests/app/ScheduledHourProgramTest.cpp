// Kavo, with and without its schedule helper, as built, on a private session bus with every program's clock moved
// to a Tuesday just before 13:00 and hour 13 marked: a task added with start type 2 waits; Kavo starts the helper,
// whose one notice at the hour makes Kavo download it; with the helper's name held by another program, Kavo
// starts none, and the hour passes with the task waiting on.
#include "ScheduledHourFixture.h"

#include "Model/Records/TaskStates.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/HelperBus.h"
#include "Platform/SingleInstance.h"
#include "support/NginxPeer.h"
#include "support/QtEventLoop.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>

namespace AppTests {
namespace {

using namespace std::chrono_literals;

const QString helperName =
    QString::fromUtf8(Platform::HelperBus::serviceName.data(), qsizetype(Platform::HelperBus::serviceName.size()));

using ScheduledHourProgramTest = ScheduledHourFixture;

// Not every desktop runs the login item at login: Kavo starts the helper itself.
TEST_F(ScheduledHourProgramTest, TheHelperKavoStartsWakesItAtTheHourForTheScheduledTask)
{
    TestSupport::NginxPeer nginx;
    const std::string source = nginx.putRandomFile("scheduled.bin", 256 << 10, 5);
    ASSERT_NO_FATAL_FAILURE(markTuesdayOneOClock());
    // 12:59:40 for Kavo and the helper alike: time for a loaded machine to launch Kavo before the hour.
    moveClocksTo(12h + 59min + 40s);

    TestSupport::application();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "observer");
    int notices = 0;
    Platform::DistributedCenter center(bus);
    ASSERT_TRUE(center.observe([&](const std::string& name) { notices += name == "OnProcessScheduledTasks"; }));

    KavoProcess kavo({nginx.httpUrl("/scheduled.bin")});
    waitUntilLaunched(1);
    // Kavo counts its scheduled task into the helper's file.
    ASSERT_TRUE(waitFor([] { return scheduledTasksCount() == Platform::Value(1); }, 30s))
        << TestSupport::ReadFileBytes(logFile().string());
    EXPECT_FALSE(findInDownloads("scheduled.bin"));

    ASSERT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(helperName).value(); }, 30s))
        << TestSupport::ReadFileBytes(logFile().string());
    std::optional<std::filesystem::path> done;
    EXPECT_TRUE(TestSupport::runLoopUntil(
        [&] {
            done = findInDownloads("scheduled.bin");
            return done && !findInDownloads("scheduled.bin.kavo") && std::filesystem::file_size(*done) == 256 << 10;
        },
        90s))
        << TestSupport::ReadFileBytes(logFile().string());
    EXPECT_EQ(notices, 1);
    quit(kavo);
    const QDBusMessage quitHelper = bus.call(QDBusMessage::createMethodCall(helperName, Platform::HelperBus::objectPath,
                                                                            Platform::HelperBus::interfaceName, "Quit"),
                                             QDBus::Block, 10000);
    EXPECT_NE(quitHelper.type(), QDBusMessage::ErrorMessage) << quitHelper.errorMessage().toStdString();
    EXPECT_TRUE(waitFor([&] { return !bus.interface()->isServiceRegistered(helperName).value(); }, 10s));
    center.stopObserving();
    QDBusConnection::disconnectFromBus("observer");
    ASSERT_TRUE(done);
    EXPECT_EQ(TestSupport::FileSha256Hex(done->string()), TestSupport::FileSha256Hex(source));
}

// Kavo alone does not start scheduled tasks when the hour comes: that waits for the helper's notice. A name with
// an owner is a helper running: Kavo starts no other.
TEST_F(ScheduledHourProgramTest, WithoutTheHelperTheHourPassesAndTheTaskStaysScheduled)
{
    TestSupport::NginxPeer nginx;
    nginx.putRandomFile("scheduled.bin", 256 << 10, 5);
    ASSERT_NO_FATAL_FAILURE(markTuesdayOneOClock());
    // Kavo has to be launched, its task added and the launch's pass over the schedule done before the hour, or
    // that pass starts the task: half a minute for a loaded machine, as Kavo's clock cannot be held.
    moveClocksTo(12h + 59min + 30s);

    TestSupport::application();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(session.address()), "caller");
    // The helper's name held by a program that wakes nobody.
    ASSERT_TRUE(bus.registerService(helperName));
    KavoProcess kavo({nginx.httpUrl("/scheduled.bin")});
    waitUntilLaunched(1);
    ASSERT_TRUE(waitFor([] { return scheduledTasksCount() == Platform::Value(1); }, 30s))
        << TestSupport::ReadFileBytes(logFile().string());
    ASSERT_LT(movedNow(), tuesday + 13h) << "Kavo's launch ran into the hour: the test proves nothing";

    // The hour has begun by the clock Kavo reads, with a margin for its timers.
    ASSERT_TRUE(waitFor([&] { return movedNow() >= tuesday + 13h + 2s; }, 90s));
    // A call its main thread answers (AddURL without its address is refused, nothing added): whatever Kavo had
    // due at the hour has had its turn before this reply.
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(Platform::SingleInstance::serviceName, Platform::SingleInstance::objectPath,
                                       Platform::SingleInstance::scriptingInterfaceName, "AddURL"),
        QDBus::Block, 30000);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs")
        << reply.errorMessage().toStdString();

    // The package was made when the task was added; only the finished file would stand beside it.
    EXPECT_FALSE(findInDownloads("scheduled.bin"));
    quit(kavo);
    QDBusConnection::disconnectFromBus("caller");
    // Quitting gave a started download time to reach the server.
    EXPECT_EQ(nginx.accessLog(), std::vector<std::string>{});
    EXPECT_EQ(scheduledTasksCount(), Platform::Value(1));
    std::string error;
    auto context =
        Platform::ObjectContext::open(storeFile(), KavoModel::model(), Platform::StoreOptions::standard(), &error);
    ASSERT_TRUE(context) << error;
    const auto tasks = context->fetch<RVTask>(RVTask::entityName);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(tasks.front()->isScheduledValue());
    EXPECT_EQ(tasks.front()->loadedSizeValue(), 0);
    // Stopped and scheduled is how a scheduled task is kept.
    EXPECT_EQ(tasks.front()->stateValue(), TaskState::suspended);
}

} // namespace
} // namespace AppTests
