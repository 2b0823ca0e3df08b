// KavoScheduleHelper: started at login by its autostart entry, it wakes Kavo at the hours the week marks. One
// runs per session; a second one ends at once.
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/Folders.h"
#include "ScheduleHelper/HelperService.h"
#include "ScheduleHelper/ScheduleHelper.h"
#include "ScheduleHelper/SystemWorld.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    HelperService service(bus, [] { QCoreApplication::quit(); });
    std::string why;
    switch (service.claim(&why)) {
    case HelperService::Claim::Failed:
        logLine("Kavo Schedule: " + why);
        return 1;
    case HelperService::Claim::Taken:
        logLine("Kavo Schedule: another helper runs in this session (" + why + ")");
        return 0;
    case HelperService::Claim::Owned:
        break;
    }
    // Where Kavo keeps the file; a failure shows as a missing file on the ticks.
    std::error_code ignored;
    std::filesystem::create_directories(Platform::Folders::groupContainer(), ignored);

    Platform::DistributedCenter center(bus);
    ScheduleHelper helper(systemWorld(bus, center));
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&helper, &bus] {
        // The session's end takes its bus along.
        if (!bus.isConnected()) {
            logLine("Kavo Schedule: the session bus is gone");
            QCoreApplication::quit();
            return;
        }
        helper.tick();
    });
    timer.start(1000);
    logLine("Kavo Schedule: timer started");
    return application.exec();
}
