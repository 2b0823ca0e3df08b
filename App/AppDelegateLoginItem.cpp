// The schedule helper's login item, switched by the preferences and at launch.
#include "App/AppDelegate.h"

#include "App/Log/KavoLogger.h"
#include "Platform/LoginItem.h"

#include <QtCore/QCoreApplication>

#include <filesystem>
#include <string>

void AppDelegate::enableHelperStatic(bool enable)
{
    // The helper is built and installed beside Kavo.
    const std::filesystem::path helper =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "KavoScheduleHelper";
    std::string why;
    if (!Platform::LoginItem(helper, QDBusConnection::sessionBus()).setEnabled(enable, &why))
        KavoLogger::error("the schedule helper's login item not switched %s: %s", enable ? "on" : "off", why.c_str());
}
