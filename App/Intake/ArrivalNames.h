#pragma once
// The names of the notifications by which URLs and lists of URLs reach the controller.

#include <string_view>

// One URL for the dialog (or a silent add): from a script, a paste, a one-link list.
inline constexpr std::string_view KavoAddNewDownloadTaskNotification = "KavoAddNewDownloadTaskNotification";
// Several links for the URL-list dialog: from an extension or a script.
inline constexpr std::string_view AddFileListNotification = "AddFileListNotification";
