#pragma once
// The schedule helper's settings file as a test reads and prepares it.

#include "App/Speed/SpeedScheduleNames.h"
#include "Model/Settings/HelperSettings.h"
#include "Model/Settings/KavoSettingsSingleton.h"
#include "Platform/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace AppTests {

inline std::filesystem::path helperFile()
{
    return HelperSettings::pathForSaveSettings();
}

// The helper's file as the preferences leave it.
inline void writeHelperFile()
{
    std::filesystem::create_directories(helperFile().parent_path());
    ASSERT_TRUE(Platform::writePropertyList(
        helperFile(), Platform::Dictionary{{std::string(kSchedulerEnabledKey), true}, {"SpeedLimitSchedule", "kept"}}));
}

inline Platform::Value helperValue(const std::string& key)
{
    const std::optional<Platform::Dictionary> file = HelperSettings::read(helperFile());
    return file ? Platform::lookup(*file, key) : Platform::Value();
}

} // namespace AppTests
