/*
 * Builds the folder menu from the stored recent list and writes the user's choices back to the
 * defaults. menuFolders works on what it is given, with the existence test passed in, while add
 * and saveBookmark read a stored value, change it and synchronise at once.
 */
#include "UI/Intake/RecentFolders.h"

#include "Platform/UserDefaults.h"
#include "UI/Controls/KavoPathPopUpButton.h"

#include <algorithm>

namespace {

constexpr std::string_view recentKey = KavoPathPopUpButton::recentFoldersKey;
constexpr std::string_view bookmarksKey = "bookmarks";

} // namespace

namespace RecentFolders {

int cap()
{
    const int maximum = KavoPathPopUpButton::maximumRecentFolders();
    return maximum > 0 ? maximum : 5;
}

std::vector<std::string> menuFolders(const Platform::Array& recent, const std::string& defaultFolder, int cap,
                                     const std::function<bool(const std::string&)>& exists)
{
    std::vector<std::string> folders;
    for (const Platform::Value& value : recent)
        if (const std::string* path = value.asString())
            folders.push_back(*path);
    // A default folder already in the list keeps its place. With cap 5 and seven recent folders,
    // the default replaces the fifth, and the sixth and seventh stay.
    if (!defaultFolder.empty() && std::find(folders.begin(), folders.end(), defaultFolder) == folders.end()) {
        if (int(folders.size()) < cap)
            folders.push_back(defaultFolder);
        else if (cap > 0)
            folders[size_t(cap - 1)] = defaultFolder;
    }
    // Filtering comes last, so a missing folder still counts towards the cap, and one replaced by
    // the default does not return if the default is missing.
    std::erase_if(folders, [&](const std::string& path) { return !exists(path); });
    return folders;
}

void add(Platform::UserDefaults& defaults, const std::string& path)
{
    if (path.empty())
        return;
    Platform::Array list = defaults.arrayForKey(recentKey);
    // Removed before the insert, so choosing a folder again moves it to the head. The match is
    // exact text: "/a" and "/a/" are two entries.
    std::erase_if(list, [&](const Platform::Value& value) { return value.isString() && *value.asString() == path; });
    list.insert(list.begin(), Platform::Value(path));
    if (int(list.size()) > cap())
        list.resize(size_t(cap()));
    defaults.setObject(std::move(list), recentKey);
    defaults.synchronize();
}

void saveBookmark(Platform::UserDefaults& defaults, const std::string& path)
{
    Platform::Dictionary bookmarks = defaults.dictionaryForKey(bookmarksKey);
    // Setting the same path again overwrites its entry; other bookmarks are kept.
    bookmarks[path] = Platform::Data(path.begin(), path.end());
    defaults.removeObjectForKey(bookmarksKey);
    defaults.setObject(std::move(bookmarks), bookmarksKey);
    defaults.synchronize();
}

} // namespace RecentFolders
