#pragma once
// The local notifications the speed limits and the scheduler observe.

#include <string_view>

// Posted by the scripting command that runs the scheduled tasks; no user info.
inline constexpr std::string_view OnRunScheduledTasks = "OnRunScheduledTasks";
// Posted by the week grid, with {"week": the grid}, and by the preferences, without user info, after the
// scheduler settings changed.
inline constexpr std::string_view ScheduleSettingsChangedNotification = "ScheduleSettingsChangedNotification";
// For an application-activity watcher: {"SpeedUpDown": 1 limit, 0 lift, negative leave unchanged}.
inline constexpr std::string_view AutoSpeedLimitNotification = "AutoSpeedLimitNotification";
