#pragma once
// The property list shared with the schedule helper, "RVHelperSettings.plist" in the group container: a
// dictionary holding the scheduler switch, the week grid and the number of scheduled tasks. The preferences
// create the file; everyone else only changes keys of a file that is already there, keeping the other keys.

#include "Platform/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace HelperSettings {

inline constexpr std::string_view kSpeedLimitScheduleKey = "SpeedLimitSchedule";
inline constexpr std::string_view kScheduledTasksCountKey = "ScheduledTasksCount";
// The scheduler switch is stored under kSchedulerEnabledKey (KavoSettingsSingleton.h).

// $XDG_CONFIG_HOME/com.tarvex.Kavo3.group/RVHelperSettings.plist
std::filesystem::path pathForSaveSettings();

// The file's dictionary; nothing (and logged unless the file is simply missing) when it cannot be read as one.
std::optional<Platform::Dictionary> read(const std::filesystem::path& file = pathForSaveSettings());

// Sets one key and writes the dictionary back atomically. Nothing is written, and the answer is false, when the
// file cannot be read as a dictionary or the write fails.
bool setValue(std::string_view key, Platform::Value value, const std::filesystem::path& file = pathForSaveSettings());

// Stores the week grid; an absent grid means the one in the settings dictionary. Nothing is written when that
// is absent or no whole week (WeekSchedule), as the helper would run another hour's cell.
bool saveWeekDaysSettings(const Platform::Value& week, const std::filesystem::path& file = pathForSaveSettings());

// Replaces the file, its folder made, with the scheduler switch and the week grid of the settings dictionary. The
// number of scheduled tasks of a file that reads as a dictionary is kept: until the controller counts again the
// helper would skip the hour. A grid that is no whole week is not written; the file's own week stays then.
bool saveScheduleSettings(bool schedulerEnabled, const std::filesystem::path& file = pathForSaveSettings());

} // namespace HelperSettings
