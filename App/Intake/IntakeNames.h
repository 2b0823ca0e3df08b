#pragma once
// The names the intake observes besides those of App/Intake/ArrivalNames.h.

#include <string_view>

// Parameters of a task to add silently; observed for outside posters (nothing in the program posts it).
inline constexpr std::string_view KavoAddNewDownloadTaskNoWindowNotification =
    "KavoAddNewDownloadTaskNoWindowNotification";
