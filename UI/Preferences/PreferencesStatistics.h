#pragma once
// The usage statistics' view of the preferences: a snapshot of the reported values when the window opens, and on
// each close the report of what differs from it. Pure; main thread only.

#include "Platform/Value.h"

#include <string>
#include <utility>
#include <vector>

namespace PreferencesStatistics {

// Each tag offered the media-library option, by name, and whether it is a media-library tag now.
using MusicTags = std::vector<std::pair<std::string, bool>>;

// The values whose changes are reported, taken from the settings as the window loads them.
Platform::Dictionary snapshot(const Platform::Dictionary& settings, const MusicTags& musicTags);

// The changes since the snapshot: "StartScheduler", "SchedulerSpeedLimitEnable", "SpeedLimitAppActivity" with the
// current value, "EnabledITunes" as a list of {"Enabled", "TagName"}, "ProxyStateChanged" as a dictionary of the
// proxy switches that flipped. Empty when nothing changed.
Platform::Dictionary changes(const Platform::Dictionary& snapshot, const Platform::Dictionary& settings,
                             const MusicTags& musicTags);

} // namespace PreferencesStatistics
