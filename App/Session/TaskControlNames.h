#pragma once
// The notifications that start or stop one task, posted by the windows; the controller observes them.

#include <string_view>

// User info: TaskControlTaskKey = the task's uid. Without it, the tasks selected in the task list.
inline constexpr std::string_view StartDownloadTaskNotification = "StartDownloadTaskNotification";
inline constexpr std::string_view StopDownloadTaskNotification = "StopDownloadTaskNotification";
inline constexpr std::string_view TaskControlTaskKey = "task";
