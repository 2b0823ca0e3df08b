#pragma once
// The names the edit observes, posted by the new/edit dialog and the task list.

#include <string_view>

// {"taskUID"}: the task to open the dialog on.
inline constexpr std::string_view EditTaskNotification = "EditTaskNotification";
// The dialog's OK: the edited parameters and the task's "uid"; its cancel: no user info.
inline constexpr std::string_view KavoEditeDownloadTaskNotification = "KavoEditeDownloadTaskNotification";
// Observed for outside posters; nothing in the program posts it.
inline constexpr std::string_view KavoEditeDownloadTasksNotification = "KavoEditeDownloadTasksNotification";
