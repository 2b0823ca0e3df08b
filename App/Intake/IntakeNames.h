#pragma once
// The names the intake observes. The dialog's and the quick add's name lives with its poster
// (KavoAddedNewDownloadTaskNotification, Model/Store/KavoTasker.h).

#include <string_view>

// Parameters of a task to add silently; observed for outside posters (nothing in the program posts it).
inline constexpr std::string_view KavoAddNewDownloadTaskNoWindowNotification =
    "KavoAddNewDownloadTaskNoWindowNotification";
