#pragma once
// The helper's world on the desktop: the wall clock, Kavo's bus name, the distributed notice and xdg-open.

#include "ScheduleHelper/ScheduleHelper.h"

#include <QtDBus/QDBusConnection>

namespace Platform {
class DistributedCenter;
}

// Lines go to standard error.
void logLine(const std::string& line);

// `center` posts on `bus` and must outlive the world.
ScheduleHelper::World systemWorld(QDBusConnection bus, Platform::DistributedCenter& center);
