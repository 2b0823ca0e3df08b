#pragma once
// Where the schedule helper answers on the session bus: one helper per session owns its name, and the login
// item's off switch calls Quit there.

#include "Platform/Folders.h"

namespace Platform::HelperBus {

inline constexpr std::string_view serviceName = Folders::helperIdentifier;
inline constexpr const char* objectPath = "/com/tarvex/Kavo3/KavoScheduleHelper";
inline constexpr const char* interfaceName = "com.tarvex.Kavo3.KavoScheduleHelper";

} // namespace Platform::HelperBus
