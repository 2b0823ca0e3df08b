#include "App/Schedule/ScheduleHelperProgram.h"

#include "App/Log/KavoLogger.h"
#include "Model/Settings/KavoSettingsSingleton.h"

#include <QtCore/QCoreApplication>

#include <filesystem>
#include <string>

namespace ScheduleHelperProgram {

Platform::LoginItem loginItem()
{
    // The helper is built and installed beside Kavo.
    const std::filesystem::path helper =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "KavoScheduleHelper";
    return Platform::LoginItem(helper, QDBusConnection::sessionBus());
}

void startIfScheduled()
{
    if (!Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), kSchedulerEnabledKey).toBool())
        return;
    std::string why;
    if (!loginItem().startUnlessRunning(&why))
        KavoLogger::error("the schedule helper is not started: %s", why.c_str());
}

} // namespace ScheduleHelperProgram
