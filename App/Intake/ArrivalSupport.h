#pragma once
// Small helpers the intake's files share.

#include "Model/Settings/KavoSettingsSingleton.h"

#include <string>

namespace ArrivalSupport {

// The user's choice between the new-task dialog and adding silently.
inline bool showsNewTaskWindow()
{
    return Platform::lookup(KavoSettingsSingleton::sharedSettingsDictionary(), "ShowNewTaskWindow").toBool();
}

// A flag as outside parameters give it: a boolean or a number, or a text such as "1", "YES" or "true".
inline bool isYes(const Platform::Value& value)
{
    if (const std::string* text = value.asString())
        return *text == "1" || *text == "YES" || *text == "yes" || *text == "true";
    return value.toBool();
}

} // namespace ArrivalSupport
