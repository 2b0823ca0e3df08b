// The schedule helper's login item, switched by the preferences and at launch.
#include "App/AppDelegate.h"

#include "App/Log/KavoLogger.h"
#include "App/Schedule/ScheduleHelperProgram.h"

#include <string>

void AppDelegate::enableHelperStatic(bool enable)
{
    std::string why;
    if (!ScheduleHelperProgram::loginItem().setEnabled(enable, &why))
        KavoLogger::error("the schedule helper's login item not switched %s: %s", enable ? "on" : "off", why.c_str());
}
