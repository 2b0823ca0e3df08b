/*
 * Fills the helper's world with functions that reach the real desktop. The functions run on later
 * ticks, so what they capture has to stay usable until then, and failures to post or to start the
 * opener are logged, not returned.
 */
#include "ScheduleHelper/SystemWorld.h"

#include "Model/Settings/HelperSettings.h"
#include "Platform/Desktop/DistributedCenter.h"
#include "Platform/SingleInstance.h"
#include "Platform/WallClock.h"

#include <QtCore/QProcess>
#include <QtDBus/QDBusConnectionInterface>

#include <cstdio>

void logLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

ScheduleHelper::World systemWorld(QDBusConnection bus, Platform::DistributedCenter& center)
{
    ScheduleHelper::World world;
    world.settingsFile = HelperSettings::pathForSaveSettings();
    world.clock = Platform::wallClockNow;
    world.isKavoRunning = [bus] {
        // A query that fails yields a default false, so Kavo then counts as not running.
        return bus.interface()->isServiceRegistered(Platform::SingleInstance::serviceName).value();
    };
    world.post = [&center] {
        std::string error;
        if (!center.post("OnProcessScheduledTasks", &error))
            logLine("Kavo Schedule: the notice to Kavo failed: " + error);
    };
    // Detached, as xdg-open may wait for the program it starts; an argument list, never a shell.
    world.open = [](const std::string& url) {
        // Only a failure to start xdg-open shows here; how it ends is not known to the helper.
        if (!QProcess::startDetached("xdg-open", {QString::fromStdString(url)}))
            logLine("Kavo Schedule: xdg-open " + url + " did not start");
    };
    world.log = logLine;
    return world;
}
