#pragma once
// The folders the new-download dialog offers: the user's recent folders (user defaults "RecentFolders", most
// recent first, no duplicates) with the default folder, and the folders the user chose. Main thread only.

#include "Platform/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform {
class UserDefaults;
}

namespace RecentFolders {

// How many recent folders are kept: the path pop-up's maximum, 5 when that is 0.
int cap();

// The menu's folders: the recent ones with the default folder appended (list shorter than cap) or in the last
// place, only those that exist. The stored list is not changed.
std::vector<std::string> menuFolders(const Platform::Array& recent, const std::string& defaultFolder, int cap,
                                     const std::function<bool(const std::string&)>& exists);

// Puts the folder at the head of the recent list, once, cut to cap(); written and synchronised.
void add(Platform::UserDefaults& defaults, const std::string& path);

// Keeps the chosen folder under "bookmarks"; a folder's bookmark is its path here.
void saveBookmark(Platform::UserDefaults& defaults, const std::string& path);

} // namespace RecentFolders
