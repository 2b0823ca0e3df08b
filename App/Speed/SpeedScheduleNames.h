#pragma once
// The local notification the speed limits observe.

#include <string_view>

// For an application-activity watcher: {"SpeedUpDown": 1 limit, 0 lift, negative leave unchanged}.
inline constexpr std::string_view AutoSpeedLimitNotification = "AutoSpeedLimitNotification";
