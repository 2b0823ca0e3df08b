#pragma once
// The one name the intake observes.

#include <string_view>

// Parameters of a task to add silently; observed for outside posters (nothing in the program posts it).
inline constexpr std::string_view KavoAddNewDownloadTaskNoWindowNotification =
    "KavoAddNewDownloadTaskNoWindowNotification";
