/*
 * Switches the login item of the helper program on or off and starts the helper at launch. Each
 * call builds its own login item through loginItem(), and a failure goes to the log instead of the
 * caller.
 */
#include "App/Schedule/ScheduleHelperProgram.h"

#include "App/Log/KavoLogger.h"
#include "Model/Settings/KavoSettingsSingleton.h"

#include <QtCore/QCoreApplication>

#include <filesystem>
#include <string>

namespace ScheduleHelperProgram {

// Needs the application object to exist, since applicationDirPath() has no answer without it.
Platform::LoginItem loginItem()
{
    // The helper is built and installed beside Kavo.
    const std::filesystem::path helper =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "KavoScheduleHelper";
    return Platform::LoginItem(helper, QDBusConnection::sessionBus());
}

void enableHelperStatic(bool enable)
{
    std::string why;
    if (!loginItem().setEnabled(enable, &why))
        KavoLogger::error("the schedule helper's login item not switched %s: %s", enable ? "on" : "off", why.c_str());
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
